# Doxygen input filter: leading // comment lines become /// documentation.
s|^\([[:space:]]*\)// |\1/// |
