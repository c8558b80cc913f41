// BrowserAssets: the files of the Browser interface's page (its markup,
// script and style), built into the program from tools/zorvin/ by
// cmake/EmbedFiles.cmake, so that the program serves everything the page
// loads and the page needs nothing from anywhere else.
#ifndef ZORVIN_RUN_BROWSERASSETS_H_
#define ZORVIN_RUN_BROWSERASSETS_H_

#include <string_view>
#include <vector>

namespace run {

struct BrowserAsset {
  std::string_view path;         // "/live.js"
  std::string_view contentType;  // "text/javascript; charset=utf-8"
  std::string_view content;
};

const std::vector<BrowserAsset>& browserAssets();

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERASSETS_H_
