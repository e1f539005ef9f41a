package com.example.tuner;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Download names keep only safe characters, whatever the upload was called. */
class DownloadNameTest {
    @ParameterizedTest(name = "{0} + {1}")
    @CsvSource(delimiter = '|', quoteCharacter = '\'', value = {
        "demo piece | warm | demo-piece-warm-float32.wav",
        "Take 3 (live).WAV | mapped-defaults | Take-3-live-mapped-defaults-float32.wav",
        "../../etc/passwd | my.conf | etc-passwd-my-float32.wav",
        "'..\\\\C:\\\\x\".wav' | 'a\"b\r\nc' | C-x-a-b-c-float32.wav",
        "räum ✓ .wav | '' | r-um-values-float32.wav",
        "'...' | '---' | audio-values-float32.wav",
        ".hidden.wav | fit-phone-target | hidden-fit-phone-target-float32.wav",
    })
    void keepsSafeCharacters(String audio, String preset, String expected) {
        assertEquals(expected, DownloadName.of(audio, preset, "float32"));
    }

    @ParameterizedTest(name = "{0} characters")
    @CsvSource({"59, 59", "60, 60", "500, 60"})
    void boundsEachPart(int length, int kept) {
        assertEquals(kept, DownloadName.part("x".repeat(length), "").length());
    }
}
