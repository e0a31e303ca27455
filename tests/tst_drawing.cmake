# Measures text from several threads at once: part of the ThreadSanitizer run.
set_tests_properties(tst_drawing PROPERTIES LABELS threads)
