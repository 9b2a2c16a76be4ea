# Doxygen input filter: a header's opening comment documents the file, other
# leading // comment lines become /// documentation, and a // comment after
# a declaration on its line documents that member (but for the closing brace
# of a namespace).
1s|^// |/// \\file\n/// |
s|^\([[:space:]]*\)// |\1/// |
/^}[[:space:]]*\/\/ namespace/b
s|\([;}]\)\([[:space:]]*\)// |\1\2///< |
