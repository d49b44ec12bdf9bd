#include "ombrix_memory/search/documents/kind_filter.h"

#include <algorithm>
#include <array>

namespace ombrix_memory::search::documents {
namespace {

using search_documents::SearchDocumentKind;

constexpr std::array<SearchDocumentKind, 3> kMeetings = {SearchDocumentKind::SessionSummary,
                                                         SearchDocumentKind::MeetingRecap,
                                                         SearchDocumentKind::MeetingNote};
constexpr std::array<SearchDocumentKind, 2> kCommitments = {SearchDocumentKind::Commitment,
                                                            SearchDocumentKind::OpenLoop};
constexpr std::array<SearchDocumentKind, 1> kBriefs = {SearchDocumentKind::Brief};
constexpr std::array<SearchDocumentKind, 1> kPeriods = {SearchDocumentKind::PeriodSummary};
constexpr std::array<SearchDocumentKind, 1> kPeople = {SearchDocumentKind::Person};
constexpr std::array<SearchDocumentKind, 1> kProjects = {SearchDocumentKind::Project};
constexpr std::array<SearchDocumentKind, 1> kThreads = {SearchDocumentKind::ThreadSummary};

}  // namespace

std::span<const SearchDocumentKind> group_kinds(DocumentKindFilter filter) {
  switch (filter) {
    case DocumentKindFilter::Any:
      return {};
    case DocumentKindFilter::Meetings:
      return kMeetings;
    case DocumentKindFilter::Commitments:
      return kCommitments;
    case DocumentKindFilter::Briefs:
      return kBriefs;
    case DocumentKindFilter::Periods:
      return kPeriods;
    case DocumentKindFilter::People:
      return kPeople;
    case DocumentKindFilter::Projects:
      return kProjects;
    case DocumentKindFilter::Threads:
      return kThreads;
  }
  return {};
}

bool admits(DocumentKindFilter filter, SearchDocumentKind kind) {
  if (filter == DocumentKindFilter::Any) return true;
  const std::span<const SearchDocumentKind> kinds = group_kinds(filter);
  return std::ranges::find(kinds, kind) != kinds.end();
}

}  // namespace ombrix_memory::search::documents
