// Everything a writer puts into a temporary stream, as text.
#pragma once
#include <cstdio>
#include <string>

template <typename Fn>
std::string captured(Fn write) {
    FILE *f = tmpfile();
    if (f == nullptr) return "";
    write(f);
    std::string text;
    const long size = ftell(f);
    rewind(f);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0 && fread(text.data(), 1, text.size(), f) != text.size()) text.clear();
    fclose(f);
    return text;
}
