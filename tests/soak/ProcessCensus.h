// What the process holds open: descriptors (files, sockets, terminals) and threads, counted from
// /proc so that nothing an operation leaves behind escapes the count.
#pragma once

struct ProcessCensus {
    int descriptors = 0;
    int threads = 0;

    static ProcessCensus Take();
    // The census once threads joined since `before` have left /proc (a joined thread's task can
    // linger there a moment); gives up after 100 ms, well before a worker left waiting for a
    // reply would end on its own.
    static ProcessCensus Settled(const ProcessCensus& before);
    // Sanitizer runtimes start a helper thread with the first thread of the program; a census
    // taken after this call is not upset by that.
    static void StartRuntimeThreads();

    bool operator==(const ProcessCensus& other) const = default;
};
