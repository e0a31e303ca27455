# Composes on a worker thread, as the preview does: part of the ThreadSanitizer run.
set_tests_properties(tst_composition PROPERTIES LABELS threads)
