package com.example.tuner;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.example.tools.library.ValueSchema;
import org.junit.jupiter.api.Test;

/** The page's table of values: the library's, and one with a row changed. */
class SchemaAnswerTest {
    private static final String TREBLE =
            "{\"key\":\"treble_boost\",\"label\":\"Treble boost\",\"min\":0.0,\"max\":2.5,\"default\":2.0,"
                    + "\"bandHz\":0.0,\"effect\":\"TrebleBoost\"}";
    private static final String BAND =
            "{\"key\":\"eq10\",\"label\":\"16 kHz\",\"min\":0.0,\"max\":4.0,\"default\":2.0,"
                    + "\"bandHz\":16000.0,\"effect\":\"Equalizer\"}";

    @Test
    void eachRowAsThePageReadsIt() {
        String library = SchemaAnswer.of(ValueSchema.LIBRARY).toString();
        assertEquals(true, library.startsWith("{\"values\":[{\"key\":\"bass_boost\","), library);
        assertEquals(true, library.contains("}," + TREBLE + ","), library);
        assertEquals(true, library.contains("," + BAND), library);
        assertEquals(true, library.endsWith("}]}"), library);

        ValueSchema.Row treble = ValueSchema.LIBRARY.row(1);
        int eq10 = ValueSchema.LIBRARY.index("eq10");
        ValueSchema.Row band = ValueSchema.LIBRARY.row(eq10);
        ValueSchema changed = ValueSchema.LIBRARY.with(1, treble.withLabel("Air").withRange(-1, 3))
                .with(eq10, band.withLabel("12 kHz").withBandHz(12000));
        String expected = library.replace(TREBLE, TREBLE.replace("Treble boost", "Air")
                .replace("\"min\":0.0,\"max\":2.5", "\"min\":-1.0,\"max\":3.0"))
                .replace(BAND, BAND.replace("16 kHz", "12 kHz").replace("16000.0", "12000.0"));
        assertEquals(expected, SchemaAnswer.of(changed).toString());
    }
}
