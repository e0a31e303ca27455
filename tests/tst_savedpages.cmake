# Shows and saves the pages of preview generations: part of the ThreadSanitizer run.
set_tests_properties(tst_savedpages PROPERTIES LABELS threads)
