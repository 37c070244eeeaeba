#pragma once
// The pictures an installation ships, drawn here: the action images of the pages, the
// traffic-sign pictures of the icon directory, and photographs for sample records.
#include <string>
#include <vector>

namespace evidor::samples {

struct Picture {
  std::string file_name;  // "vlozit.gif", "A1a.gif", …
  std::string gif;        // the file's bytes
};

// "vlozit.gif", "upravit.gif", "smazat.gif", "mapa.gif", "fileopen.gif", "filedel.gif".
std::vector<Picture> ActionImages();

// A traffic sign of the sample sign inventory: its code (the picture is code + ".gif")
// and its Czech name.
struct SignInfo {
  std::string code;
  std::string name;
};
const std::vector<SignInfo>& Signs();
// The picture the sign preview of a form shows while no sign is chosen.
inline constexpr const char* kNoSignPicture = "e11";
// One picture per sign, in the order of Signs(), then the picture of no sign.
std::vector<Picture> SignPictures();

// A small landscape "photograph" (160 x 120); `seed` varies the scene.
std::string PhotoGif(int seed);
// A photograph of a sign post carrying the sign of the given code.
std::string SignPostPhotoGif(const std::string& sign_code, int seed);

}  // namespace evidor::samples
