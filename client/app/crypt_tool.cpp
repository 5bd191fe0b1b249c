// zentra-crypt enc|dec workstation|catalogue TEXT
// zentra-crypt encfile|decfile workstation|catalogue IN OUT
// Prints the enciphered or deciphered form of TEXT; the terminal side is UTF-8, the enciphered
// bytes are those of the cp1251 text, as the program stores them. The file forms apply the
// raw stream form (no Base64) to a whole file's bytes, as update package members carry it.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "crypt.h"
#include "text/cp1251.h"

namespace {

int usage() {
    std::cerr << "usage: zentra-crypt enc|dec workstation|catalogue TEXT\n"
                 "       zentra-crypt encfile|decfile workstation|catalogue IN OUT\n";
    return 2;
}

// Reads IN whole, writes OUT through a temporary file renamed into place.
int convertFile(const std::string& in, const std::string& out, zentra::app::CryptKey key,
                bool encipher) {
    std::ifstream input(in, std::ios::binary);
    if (!input) {
        std::cerr << "zentra-crypt: cannot read " << in << "\n";
        return 1;
    }
    std::ostringstream bytes;
    bytes << input.rdbuf();
    const std::string result = encipher ? zentra::app::encipherStream(bytes.str(), key)
                                        : zentra::app::decipherStream(bytes.str(), key);
    const std::string tmp = out + ".tmp";
    {
        std::ofstream output(tmp, std::ios::binary | std::ios::trunc);
        output << result;
        if (!output.flush()) {
            std::cerr << "zentra-crypt: cannot write " << out << "\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::cerr << "zentra-crypt: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zentra;
    if (argc < 4) return usage();
    const std::string op = argv[1], which = argv[2];
    const bool fileForm = op == "encfile" || op == "decfile";
    if ((op != "enc" && op != "dec" && !fileForm) ||
        (which != "workstation" && which != "catalogue") || argc != (fileForm ? 5 : 4)) {
        return usage();
    }
    const auto key = which == "workstation" ? app::CryptKey::Workstation : app::CryptKey::Catalogue;
    try {
        if (fileForm) return convertFile(argv[3], argv[4], key, op == "encfile");
        const std::string input = argv[3];
        if (op == "enc") {
            std::cout << app::cryptText(text::utf8ToCp1251(input), key, true) << "\n";
        } else {
            const std::string plain = text::cp1251ToUtf8(app::cryptText(input, key, false));
            if (!plain.empty()) std::cout << plain << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "zentra-crypt: " << e.what() << "\n";
        return 1;
    }
}
