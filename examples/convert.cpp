// A tiny program over libucv's C++ interface: one whole input, one fed in
// pieces with its code detected, and an option the library refuses.
#include <iostream>
#include <string>

#include <ucv/ucv.hpp>

int main() {
    // "日本語" in ISO-2022-JP, to UTF-8.
    std::cout << ucv::convert("\x1b$BF|K\\8l\x1b(B\n", {"-w"});

    ucv::Converter conv({"-w"});
    std::string out = conv.feed("\xC6\xFC\xCB\xDC"); // "日本" in EUC-JP, cut anywhere
    out += conv.feed("\xB8\xEC\xA4\xCE\xCA\xB8\xBB\xFA\n");
    out += conv.finish();
    std::cout << out << conv.inputCode() << '\n';

    try {
        ucv::Converter refused({"--overwrite"});
    } catch (const ucv::OptionError &e) {
        std::cout << "refused: " << e.what() << '\n';
    }
    return 0;
}
