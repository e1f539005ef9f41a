package com.example.tuner;

import com.example.tools.library.ValueSchema;
import java.util.ArrayList;
import java.util.List;

/**
 * The /api/schema answer: the values the page shows, one object per row of
 * the library's value table, in its order (key, label, slider range, default,
 * band centre in Hz or 0, the effect it feeds).
 */
final class SchemaAnswer {
    private SchemaAnswer() {}

    static JsonText of(ValueSchema schema) {
        List<String> rows = new ArrayList<>();
        for (ValueSchema.Row row : schema.rows()) {
            rows.add(new JsonText().string("key", row.key).string("label", row.label)
                    .raw("min", Float.toString(row.minimum)).raw("max", Float.toString(row.maximum))
                    .raw("default", Float.toString(row.defaultValue)).raw("bandHz", Float.toString(row.bandHz))
                    .string("effect", row.effect).toString());
        }
        return new JsonText().raw("values", "[" + String.join(",", rows) + "]");
    }
}
