package com.example.tuner;

/**
 * One page's side of the workbench: the audio it works on and its last
 * render. A page names its session in every request, so what it plays,
 * measures and downloads is always its own.
 */
final class Session {
    final String id;
    private Workbench.Audio input;
    private Workbench.Render last;

    Session(String id, Workbench.Audio input) {
        this.id = id;
        this.input = input;
    }

    synchronized Workbench.Audio input() {
        return input;
    }

    /** The page's audio, checked against the one the page says it shows. */
    synchronized Workbench.Audio input(long shown) throws HttpError {
        if (input.id != shown) throw new HttpError(409, "the page's audio changed meanwhile: ask again");
        return input;
    }

    synchronized Workbench.Render last() {
        return last;
    }

    /** New audio: the render of the old one goes with it. */
    synchronized void use(Workbench.Audio audio) {
        input = audio;
        last = null;
    }

    /** Keeps a render for the player, unless the page has moved on to other audio meanwhile. */
    synchronized void keep(Workbench.Render render) {
        if (render.dry == input) last = render;
    }

    /** The samples this session alone holds (the demo piece is shared by all). */
    synchronized long retainedSamples(Workbench.Audio shared) {
        long samples = input == shared ? 0 : input.samples.length;
        return last == null ? samples : samples + last.processed.samples.length;
    }
}
