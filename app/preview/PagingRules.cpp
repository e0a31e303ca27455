/*
 * Range-checks a page request, yet lets the current page through while it is not loaded.
 */
#include "preview/PagingRules.h"

namespace paging {

bool accepted(int requested, int pageCount, int current, bool currentLoaded) {
    if (requested < 1 || requested > pageCount) return false;
    return !(requested == current && currentLoaded);
}

}  // namespace paging
