# The language the data source speaks: item 1 names it. The defaults follow it: English
# (United States) means US letter paper and inches, any other language A4 and centimetres.

resource 'STR#' (17000, "Language") {
    "English",                               # 1 the language
}
