/* The answer of a script run in a web view (webkit_web_view_evaluate_javascript), as text: what
 * the benchmarks read back from their pages. NULL when the script failed; g_free the text. Plain
 * C, for the floor program and the C++ benchmarks alike. */
#ifndef QV_BENCH_EVALUATED_TEXT_H
#define QV_BENCH_EVALUATED_TEXT_H

#include <webkit2/webkit2.h>

static inline char* evaluated_text(GObject* view, GAsyncResult* result) {
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (!value) return NULL;
  char* text = jsc_value_to_string(value);
  g_object_unref(value);
  return text;
}

#endif
