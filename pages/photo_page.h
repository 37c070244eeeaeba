#pragma once
// The photo page ("FOTOGRAFIE": every photograph of one record with a caption made of
// some of its values) and the picture page ("OBRÁZEK": one picture with a caption).
#include <string>

#include "pages/page_frame.h"

namespace evidor {

namespace data {
class Dataset;
}

// `photoEntry` is Title + "," + Name + "," + the rest of Odkazy's first entry after its
// verb, tooltip and label: the photo column's position[, a caption label and the
// positions of the caption columns]. A position that is not a whole number raises a
// conversion error.
void WritePhotoPage(data::Dataset& table1, const std::string& pageFile,
                    const std::string& documentDir, const std::string& photoEntry,
                    const std::string& recordNumber, const PageEnv& env);

void WritePicturePage(const std::string& pageFile, const std::string& picturePath,
                      const std::string& recordNumber, const std::string& caption);

}  // namespace evidor
