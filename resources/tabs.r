# Tab lists ('tab#'): version, count, then per tab the icon suite id (0 or 32767: none), the
# title, and six reserved bytes.

# The framework's sample window: five tabs, the first two with icons.
resource 'tab#' (4100, "Sample tabs") {
    word 1, word 5
    word 30100, pstring "Input",    long 0, word 0
    word 30200, pstring "Output",   long 0, word 0
    word 0,     pstring "Colour",   long 0, word 0
    word 32767, pstring "Filters",  long 0, word 0
    word 0,     pstring "Preferences", long 0, word 0
}
