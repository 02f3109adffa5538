// Checks shared by the fuzz targets.
#pragma once

#include "MtHeaderList.h"

#include <cstdlib>
#include <string>

// Sets one field and checks its physical lines: none holds CR or LF, the first
// is "Name:" and every other one continues it (begins with a space or a TAB),
// so nothing of the value can start a field of its own or end the header.
inline void CheckFoldedField(const std::string &name, const std::string &value)
{
    TMtHeaderList header;
    header.SetValue(name, value);
    if (value.empty()) {
        if (header.Count() != 0)
            std::abort();
        return;
    }
    if (header.Count() < 1 || header[0].rfind(name + ":", 0) != 0)
        std::abort();
    for (int i = 0; i < header.Count(); ++i) {
        const std::string &line = header[i];
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos)
            std::abort();
        if (i > 0 && line[0] != ' ' && line[0] != '\t')
            std::abort();
    }
    (void)header.GetValue(name);
}
