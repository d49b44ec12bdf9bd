#include "ombrix_platform/keychain/secret_service_keychain.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <optional>

namespace ombrix_platform::keychain {

// The functions of libsecret (and of the GLib it brings along) that this file
// calls, resolved from the library loaded at run time.
struct SecretServiceKeychain::Library {
  decltype(&::secret_service_get_sync) service_get_sync;
  decltype(&::secret_service_search_sync) service_search_sync;
  decltype(&::secret_service_store_sync) service_store_sync;
  decltype(&::secret_service_clear_sync) service_clear_sync;
  decltype(&::secret_item_get_locked) item_get_locked;
  decltype(&::secret_item_get_secret) item_get_secret;
  decltype(&::secret_value_new) value_new;
  decltype(&::secret_value_get) value_get;
  decltype(&::secret_value_unref) value_unref;
  decltype(&::g_hash_table_new) hash_table_new;
  decltype(&::g_hash_table_insert) hash_table_insert;
  decltype(&::g_hash_table_unref) hash_table_unref;
  decltype(&::g_str_hash) str_hash;
  decltype(&::g_str_equal) str_equal;
  decltype(&::g_list_free_full) list_free_full;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_error_free) error_free;
};

namespace {

using Library = SecretServiceKeychain::Library;

// Binds `slot` to the symbol `name`; false when the library lacks it.
template <class Function>
bool bind(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(handle, name));
  return slot != nullptr;
}

// Loaded once per process and never unloaded: GLib's type system does not
// survive its library being closed.
std::expected<const Library*, std::string> load_library() {
  static const std::expected<const Library*, std::string> loaded = []() -> std::expected<const Library*, std::string> {
    void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::unexpected(std::string("libsecret not loaded: ") + ::dlerror());
    static Library library;
    bool bound = bind(handle, "secret_service_get_sync", library.service_get_sync) &&
                 bind(handle, "secret_service_search_sync", library.service_search_sync) &&
                 bind(handle, "secret_service_store_sync", library.service_store_sync) &&
                 bind(handle, "secret_service_clear_sync", library.service_clear_sync) &&
                 bind(handle, "secret_item_get_locked", library.item_get_locked) &&
                 bind(handle, "secret_item_get_secret", library.item_get_secret) &&
                 bind(handle, "secret_value_new", library.value_new) &&
                 bind(handle, "secret_value_get", library.value_get) &&
                 bind(handle, "secret_value_unref", library.value_unref) &&
                 bind(handle, "g_hash_table_new", library.hash_table_new) &&
                 bind(handle, "g_hash_table_insert", library.hash_table_insert) &&
                 bind(handle, "g_hash_table_unref", library.hash_table_unref) &&
                 bind(handle, "g_str_hash", library.str_hash) && bind(handle, "g_str_equal", library.str_equal) &&
                 bind(handle, "g_list_free_full", library.list_free_full) &&
                 bind(handle, "g_object_unref", library.object_unref) &&
                 bind(handle, "g_error_free", library.error_free);
    if (!bound) return std::unexpected(std::string("libsecret lacks a function this program needs"));
    return &library;
  }();
  return loaded;
}

const SecretSchema kSchema = {
    "com.tavrel.ombrixai.Secret",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The attributes that name one item. The texts are kept here, since the table only points at them.
class Attributes {
 public:
  Attributes(const Library& library, std::string_view service, std::string_view account)
      : library_(library), service_(service), account_(account), table_(library.hash_table_new(library.str_hash,
                                                                                                 library.str_equal)) {
    library.hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    library.hash_table_insert(table_, const_cast<char*>("account"), account_.data());
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { library_.hash_table_unref(table_); }
  GHashTable* table() const { return table_; }

 private:
  const Library& library_;
  std::string service_;
  std::string account_;
  GHashTable* table_;
};

// Every failure of the service itself (gone from the bus, a refused prompt)
// means the keychain cannot be used now.
Status failure_of(const Library& library, GError* error) {
  library.error_free(error);
  return kNotAvailable;
}

}  // namespace

std::expected<std::unique_ptr<SecretServiceKeychain>, std::string> SecretServiceKeychain::connect() {
  auto library = load_library();
  if (!library) return std::unexpected(library.error());
  GError* error = nullptr;
  SecretService* service = (*library)->service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) {
    std::string reason = error != nullptr ? error->message : "no Secret Service";
    if (error != nullptr) (*library)->error_free(error);
    return std::unexpected("no Secret Service answered: " + reason);
  }
  return std::unique_ptr<SecretServiceKeychain>(new SecretServiceKeychain(**library, service));
}

SecretServiceKeychain::SecretServiceKeychain(const Library& library, void* service)
    : library_(library), service_(service) {}

SecretServiceKeychain::~SecretServiceKeychain() { library_.object_unref(service_); }

std::expected<Secret, Status> SecretServiceKeychain::read(std::string_view service, std::string_view account,
                                                          Prompt prompt) {
  std::lock_guard lock(mutex_);
  Attributes attributes(library_, service, account);
  const int flags = SECRET_SEARCH_LOAD_SECRETS | (prompt == Prompt::kAllowed ? SECRET_SEARCH_UNLOCK : 0);
  GError* error = nullptr;
  GList* items = library_.service_search_sync(static_cast<SecretService*>(service_), &kSchema, attributes.table(),
                                              static_cast<SecretSearchFlags>(flags), nullptr, &error);
  if (error != nullptr) return std::unexpected(failure_of(library_, error));
  if (items == nullptr) return std::unexpected(kItemNotFound);

  std::expected<Secret, Status> result = std::unexpected(kInteractionNotAllowed);
  auto* item = static_cast<SecretItem*>(items->data);
  if (!library_.item_get_locked(item)) {
    if (SecretValue* value = library_.item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = library_.value_get(value, &length);
      result = Secret(std::string_view(bytes, length));
      library_.value_unref(value);
    }
  } else if (prompt == Prompt::kAllowed) {
    result = std::unexpected(kAuthFailed);
  }
  library_.list_free_full(items, library_.object_unref);
  return result;
}

Status SecretServiceKeychain::find(std::string_view service, std::string_view account) {
  Attributes attributes(library_, service, account);
  GError* error = nullptr;
  GList* items = library_.service_search_sync(static_cast<SecretService*>(service_), &kSchema, attributes.table(),
                                              SECRET_SEARCH_NONE, nullptr, &error);
  if (error != nullptr) return failure_of(library_, error);
  if (items == nullptr) return kItemNotFound;
  library_.list_free_full(items, library_.object_unref);
  return kSuccess;
}

Status SecretServiceKeychain::store(std::string_view service, std::string_view account, const Secret& secret) {
  Attributes attributes(library_, service, account);
  const std::string label = std::string(service) + " " + std::string(account);
  SecretValue* value =
      library_.value_new(secret.view().data(), static_cast<gssize>(secret.size()), "application/octet-stream");
  GError* error = nullptr;
  const gboolean stored = library_.service_store_sync(static_cast<SecretService*>(service_), &kSchema,
                                                      attributes.table(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                      value, nullptr, &error);
  library_.value_unref(value);
  if (error != nullptr) return failure_of(library_, error);
  return stored ? kSuccess : kNotAvailable;
}

Status SecretServiceKeychain::add(std::string_view service, std::string_view account, const Secret& secret) {
  std::lock_guard lock(mutex_);
  Status existing = find(service, account);
  if (existing == kSuccess) return kDuplicateItem;
  if (existing != kItemNotFound) return existing;
  return store(service, account, secret);
}

Status SecretServiceKeychain::update(std::string_view service, std::string_view account, const Secret& secret) {
  std::lock_guard lock(mutex_);
  if (Status existing = find(service, account); existing != kSuccess) return existing;
  return store(service, account, secret);
}

Status SecretServiceKeychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  Attributes attributes(library_, service, account);
  GError* error = nullptr;
  const gboolean removed = library_.service_clear_sync(static_cast<SecretService*>(service_), &kSchema,
                                                       attributes.table(), nullptr, &error);
  if (error != nullptr) return failure_of(library_, error);
  return removed ? kSuccess : kItemNotFound;
}

}  // namespace ombrix_platform::keychain
