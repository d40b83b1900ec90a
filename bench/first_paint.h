/* What both shell benchmarks call a window's first view: the first paint of its content (text,
 * an image or a drawing), which the engine records in the page's paint timing. Asked once the page
 * has loaded, the script answers how many ms ago that paint was ("" while none was recorded), which
 * the program puts on its own clock. The load event can come long after: it waits for every
 * script the document asked for, while what the document itself holds is on the screen. */
#ifndef QV_BENCH_FIRST_PAINT_H
#define QV_BENCH_FIRST_PAINT_H

static const char kFirstPaintAgo[] =
    "(() => { const paint = performance.getEntriesByName('first-contentful-paint')[0];"
    " return paint ? String(performance.now() - paint.startTime) : ''; })()";

#endif
