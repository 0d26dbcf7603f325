// Generates a QR Code and decodes it again through the installed library.
#include <iostream>

#include "api/ZovBitMap.h"
#include "api/ZovMultiFormatWriter.h"
#include "api/ZovScanOptions.h"

int main() {
    platform::Error error;
    const platform::UIImagePtr code =
        ZovMultiFormatWriter::createCodeWithString("installed package works", {240, 240}, 1024, &error);
    if (!code) {
        std::cout << "generation failed: " << error.description << "\n";
        return 1;
    }
    const ResultDictPtr result = ZovBitMap::bitMapForImage(code, ZovScanOptions::createWithScanFormatType(1024, true));
    if (!result) {
        std::cout << "nothing decoded\n";
        return 1;
    }
    std::cout << "decoded: " << result->getString("text").value_or("") << "\n";
    return 0;
}
