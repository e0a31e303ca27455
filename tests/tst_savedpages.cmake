# Fills printer objects as a generation does, then shows, saves and loads their pages, which
# Qt paints partly on its own thread pool: part of the ThreadSanitizer run.
set_tests_properties(tst_savedpages PROPERTIES LABELS threads)
