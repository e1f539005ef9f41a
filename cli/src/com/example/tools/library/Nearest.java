package com.example.tools.library;

import java.util.Collection;
import java.util.Locale;

/**
 * The name a user most likely meant: for a hint after a misspelt config key
 * or command ("bass_bost" and "BASS_BOOST" are bass_boost).
 */
public final class Nearest {
    private Nearest() {}

    /**
     * The candidate closest to word, ignoring case: the same letters, then the
     * fewest edits (a letter added, dropped, changed, or two swapped) when
     * they are few for the word's length, then the one candidate the word
     * begins (three letters at least); null when none is close.
     */
    public static String among(String word, Collection<String> candidates) {
        String w = word.toLowerCase(Locale.ROOT);
        String best = null;
        int bestDistance = 1 + w.length() / 5;
        for (String candidate : candidates) {
            int d = distance(w, candidate.toLowerCase(Locale.ROOT));
            if (d < bestDistance || (d == 0 && best == null)) {
                best = candidate;
                bestDistance = d;
            }
        }
        if (best != null || w.length() < 3) return best;
        String begun = null;
        for (String candidate : candidates) {
            if (!candidate.toLowerCase(Locale.ROOT).startsWith(w)) continue;
            if (begun != null) return null;
            begun = candidate;
        }
        return begun;
    }

    /** Edits from a to b (optimal string alignment: each letter edited once at most). */
    static int distance(String a, String b) {
        int[][] d = new int[a.length() + 1][b.length() + 1];
        for (int i = 0; i <= a.length(); i++) d[i][0] = i;
        for (int j = 0; j <= b.length(); j++) d[0][j] = j;
        for (int i = 1; i <= a.length(); i++) {
            for (int j = 1; j <= b.length(); j++) {
                int change = a.charAt(i - 1) == b.charAt(j - 1) ? 0 : 1;
                d[i][j] = Math.min(Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + change);
                if (i > 1 && j > 1 && a.charAt(i - 1) == b.charAt(j - 2) && a.charAt(i - 2) == b.charAt(j - 1)) {
                    d[i][j] = Math.min(d[i][j], d[i - 2][j - 2] + 1);
                }
            }
        }
        return d[a.length()][b.length()];
    }
}
