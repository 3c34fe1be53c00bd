// The page wol-serve serves at / (page/: its HTML, script and style), held
// in the program itself: nothing is read from disk, nothing comes from
// elsewhere.
#ifndef WOL_SERVE_PAGE_H
#define WOL_SERVE_PAGE_H

#include "api.h"

#include <vector>

namespace wol::serve {

std::vector<PageFile> page_files();

} // namespace wol::serve

#endif
