package com.example.tools.check;

import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The checks of a run, in the files' order, and for each config the level
 * over time of its worst files only: the traces of the others are let go as
 * soon as they fall out, so memory stays bounded whatever the catalogue's size.
 */
public final class CheckResults {
    public final List<CheckConfig> chains;
    public final List<FileCheck> all = new ArrayList<>();
    private final int traced;
    private final Map<CheckConfig, List<FileCheck>> worst = new HashMap<>();

    public CheckResults(List<CheckConfig> chains, int traced) {
        this.chains = chains;
        this.traced = traced;
        for (CheckConfig c : chains) worst.put(c, new ArrayList<>());
    }

    /** Takes a finished check: its trace stays if it is among its config's worst so far. */
    public synchronized void offer(FileCheck check) {
        if (check.error != null || check.trace == null) return;
        List<FileCheck> list = worst.get(check.config);
        list.add(check);
        list.sort(FileCheck::worseFirst);
        if (list.size() > traced) list.remove(list.size() - 1).trace = null;
    }

    /** The checks of chain's worst files with their traces, worst first. */
    synchronized List<FileCheck> traced(CheckConfig chain) {
        return Collections.unmodifiableList(new ArrayList<>(worst.get(chain)));
    }

    /** The checks under chain whose file was read, in the files' order. */
    public List<FileCheck> readUnder(CheckConfig chain) {
        List<FileCheck> read = new ArrayList<>();
        for (FileCheck c : all) {
            if (c.config == chain && c.error == null) read.add(c);
        }
        return read;
    }
}
