# The forms once more on screens of 144 per inch, with and without high-DPI scaling: measuring
# at the design resolution and drawing on the page must not follow the screen.
add_test(NAME tst_forms_screen144 COMMAND tst_forms)
set_tests_properties(tst_forms_screen144 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=144;QT_ENABLE_HIGHDPI_SCALING=0"
    TIMEOUT 600)
add_test(NAME tst_forms_screen144_scaled COMMAND tst_forms)
set_tests_properties(tst_forms_screen144_scaled PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=144"
    TIMEOUT 600)
