#pragma once

#include "ombrix_base/testing/temp_dir.h"

namespace ombrix_memory::testing {

using ombrix_base::testing::TempDir;

}  // namespace ombrix_memory::testing
