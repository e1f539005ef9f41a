/*
 * Flattens a table into two lists in the same row order: row r, counted from 0, starts at
 * texts[3r] and numbers[4r].
 */
#include "value_table.h"

namespace corvassa::tools {

std::vector<std::string> value_texts(ValueTable table) {
    std::vector<std::string> texts;
    for (const ValueRow& row : table) {
        texts.push_back(row.key);
        texts.push_back(row.label);
        texts.push_back(effect_name(row.effect));
    }
    return texts;
}

std::vector<float> value_numbers(ValueTable table) {
    std::vector<float> numbers;
    for (const ValueRow& row : table) {
        // Position alone identifies a field, so this order is the layout: row 2's default_value
        // lands at numbers[10].
        for (float v : {row.minimum, row.maximum, row.default_value, row.band_hz}) numbers.push_back(v);
    }
    return numbers;
}

}  // namespace corvassa::tools
