#pragma once

#include <string>
#include <vector>

#include "core/value_schema.h"

namespace corvassa::tools {

// A value table as ToolsLibrary.valueTexts and valueNumbers hand it to Java
// (ValueSchema reads them back): per row its key, label and effect class;
// per row its minimum, maximum, default and band centre (0 for no band).
std::vector<std::string> value_texts(ValueTable table);
std::vector<float> value_numbers(ValueTable table);

}  // namespace corvassa::tools
