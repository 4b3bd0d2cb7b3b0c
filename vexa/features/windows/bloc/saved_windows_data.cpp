#include "vexa/features/windows/bloc/saved_windows_data.h"

namespace vexa {

int savedTextCount(const SavedWindow& window) {
  int count = 0;
  for (const SavedPage& page : window.pages) {
    if (!page.draft.isEmpty() || (page.reviewDrafts.is_object() && !page.reviewDrafts.empty())) ++count;
  }
  return count;
}

}  // namespace vexa
