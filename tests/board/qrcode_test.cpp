// The board's QR codes, read back by a real reader (zbarimg, from zbar-tools): the text
// the board prints on a terminal, turned back into an image, gives the address again.
#include "board/qrcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace slop::board {
namespace {

// The half-block lines back into rows of modules (true for dark).
std::vector<std::vector<bool>> Unprint(const std::string& text) {
  std::vector<std::vector<bool>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto eol = text.find('\n', at);
    std::string line = text.substr(at, eol - at);
    at = eol + 1;
    for (const char* sgr : {"\x1b[30;107m", "\x1b[0m"})
      for (std::size_t p; (p = line.find(sgr)) != std::string::npos;) line.erase(p, std::string(sgr).size());
    std::vector<bool> top, bottom;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        top.push_back(false), bottom.push_back(false), ++i;
        continue;
      }
      const unsigned char last = static_cast<unsigned char>(line[i + 2]);  // U+2580, U+2584, U+2588
      top.push_back(last == 0x80 || last == 0x88);
      bottom.push_back(last == 0x84 || last == 0x88);
      i += 3;
    }
    rows.push_back(top);
    rows.push_back(bottom);
  }
  return rows;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(BoardQrCode, TheTerminalTextReadsBackAsTheAddress) {
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zbarimg (zbar-tools)";
  test::TempDir dir;
  const std::vector<std::string> urls = {"http://192.168.1.20:8080/", "http://[2001:db8::1]:8080/",
                                         "http://10.0.0.2:65535/" + std::string(60, 'x')};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const QrCode code = MakeQrCode(url);
    ASSERT_GT(code.size, 20);
    const auto rows = Unprint(QrTerminal(code, true));
    ASSERT_GE(rows.size(), static_cast<std::size_t>(code.size + 8));
    // Four pixels a module, as a plain bitmap.
    const std::string image = dir / "qr.pbm";
    {
      std::ofstream pbm(image);
      const std::size_t w = rows[0].size() * 4;
      pbm << "P1\n" << w << " " << rows.size() * 4 << "\n";
      for (const auto& row : rows)
        for (int k = 0; k < 4; ++k) {
          for (bool dark : row)
            for (int j = 0; j < 4; ++j) pbm << (dark ? "1" : "0");
          pbm << "\n";
        }
    }
    EXPECT_EQ(Output("zbarimg --raw -q " + image), url + "\n");
  }
}

TEST(BoardQrCode, TheSvgDrawsEveryDarkModule) {
  const QrCode code = MakeQrCode("http://192.168.1.20:8080/");
  const std::string svg = QrSvg(code);
  // Every dark module lies in exactly one run of the path; the runs cover them all.
  std::size_t dark = 0, covered = 0;
  for (bool b : code.dark) dark += b;
  const std::string path = svg.substr(svg.find(" d=\"") + 4);
  for (std::size_t at = 0; (at = path.find('h', at)) != std::string::npos; ++at)
    if (path[at + 1] != '-') covered += std::stoul(path.substr(at + 1));  // "hN" draws N modules, "h-N" goes back
  EXPECT_EQ(covered, dark);
  EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(code.size + 8)), std::string::npos);
}

}  // namespace
}  // namespace slop::board
