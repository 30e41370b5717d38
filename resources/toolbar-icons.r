# The scanning window's tool-bar icons and size box, drawn from simple shapes by
# tools/icons/make_toolbar_icons.py; do not edit by hand.
# Letters: X black, b blue, g light grey, d dark grey.

# Icon 20300: crop tool.
resource 'ics#' (20300, purgeable) {
    pixels {
        "....XX.........."
        "....XX.........."
        "....XX.........."
        "....XX.........."
        "XXXXXXXXXXXX...."
        "XXXXXXXXXXXX...."
        "....XX....XX...."
        "....XX....XX...."
        "....XX....XX...."
        "....XX....XX...."
        "....XXXXXXXXXXXX"
        "....XXXXXXXXXXXX"
        "..........XX...."
        "..........XX...."
        "..........XX...."
        "..........XX...."
    }
    mask {
        "....XX.........."
        "....XX.........."
        "....XX.........."
        "....XX.........."
        "XXXXXXXXXXXX...."
        "XXXXXXXXXXXX...."
        "....XX....XX...."
        "....XX....XX...."
        "....XX....XX...."
        "....XX....XX...."
        "....XXXXXXXXXXXX"
        "....XXXXXXXXXXXX"
        "..........XX...."
        "..........XX...."
        "..........XX...."
        "..........XX...."
    }
}
resource 'ics8' (20300, purgeable) {
    legend { "b" = 211 }
    pixels {
        "....XX.........."
        "....XX.........."
        "....XX.........."
        "....XX.........."
        "bbbbbbbbbbbb...."
        "bbbbbbbbbbbb...."
        "....XX....bb...."
        "....XX....bb...."
        "....XX....bb...."
        "....XX....bb...."
        "....XXXXXXbbXXXX"
        "....XXXXXXbbXXXX"
        "..........bb...."
        "..........bb...."
        "..........bb...."
        "..........bb...."
    }
}

# Icon 20302: move tool.
resource 'ics#' (20302, purgeable) {
    pixels {
        ".......X........"
        "......XXX......."
        ".....XXXXX......"
        "....XXXXXXX....."
        "...X...X...X...."
        "..XX...X...XX..."
        ".XXX...X...XXX.."
        "XXXXXXXXXXXXXXX."
        ".XXX...X...XXX.."
        "..XX...X...XX..."
        "...X...X...X...."
        "....XXXXXXX....."
        ".....XXXXX......"
        "......XXX......."
        ".......X........"
        "................"
    }
    mask {
        ".......X........"
        "......XXX......."
        ".....XXXXX......"
        "....XXXXXXX....."
        "...X...X...X...."
        "..XX...X...XX..."
        ".XXX...X...XXX.."
        "XXXXXXXXXXXXXXX."
        ".XXX...X...XXX.."
        "..XX...X...XX..."
        "...X...X...X...."
        "....XXXXXXX....."
        ".....XXXXX......"
        "......XXX......."
        ".......X........"
        "................"
    }
}
resource 'ics8' (20302, purgeable) {
    pixels {
        ".......X........"
        "......XXX......."
        ".....XXXXX......"
        "....XXXXXXX....."
        "...X...X...X...."
        "..XX...X...XX..."
        ".XXX...X...XXX.."
        "XXXXXXXXXXXXXXX."
        ".XXX...X...XXX.."
        "..XX...X...XX..."
        "...X...X...X...."
        "....XXXXXXX....."
        ".....XXXXX......"
        "......XXX......."
        ".......X........"
        "................"
    }
}

# Icon 20304: zoom tool.
resource 'ics#' (20304, purgeable) {
    pixels {
        "................"
        "....XXXXX......."
        "...XXXXXXX......"
        "..XXXXXXXXX....."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        "..XXXXXXXXX....."
        "...XXXXXXXXX...."
        "....XXXXXXXXX..."
        "..........XXXX.."
        "...........XXXX."
        "............XXXX"
        ".............XXX"
    }
    mask {
        "................"
        "....XXXXX......."
        "...XXXXXXX......"
        "..XXXXXXXXX....."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        ".XXXXXXXXXXX...."
        "..XXXXXXXXX....."
        "...XXXXXXXXX...."
        "....XXXXXXXXX..."
        "..........XXXX.."
        "...........XXXX."
        "............XXXX"
        ".............XXX"
    }
}
resource 'ics8' (20304, purgeable) {
    legend { "g" = 249 }
    pixels {
        "................"
        "....XXXXX......."
        "...XXXXXXX......"
        "..XXXgggXXX....."
        ".XXXgggggXXX...."
        ".XXgggggggXX...."
        ".XXgggggggXX...."
        ".XXgggggggXX...."
        ".XXXgggggXXX...."
        "..XXXgggXXX....."
        "...XXXXXXXXX...."
        "....XXXXXXXXX..."
        "..........XXXX.."
        "...........XXXX."
        "............XXXX"
        ".............XXX"
    }
}

# Icon 20306: automatic crop.
resource 'ics#' (20306, purgeable) {
    pixels {
        "................"
        ".XXXX......XXXX."
        ".X............X."
        ".X............X."
        ".X..XXXXXXXX..X."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        ".X..XXXXXXXX..X."
        ".X............X."
        ".X............X."
        ".XXXX......XXXX."
        "................"
    }
    mask {
        "................"
        ".XXXX......XXXX."
        ".X............X."
        ".X............X."
        ".X..XXXXXXXX..X."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        ".X..XXXXXXXX..X."
        ".X............X."
        ".X............X."
        ".XXXX......XXXX."
        "................"
    }
}
resource 'ics8' (20306, purgeable) {
    legend { "b" = 211, "g" = 249, "d" = 252 }
    pixels {
        "................"
        ".bbbb......bbbb."
        ".b............b."
        ".b............b."
        ".b..dddddddd..b."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        ".b..dddddddd..b."
        ".b............b."
        ".b............b."
        ".bbbb......bbbb."
        "................"
    }
}

# Icon 20308: negative and positive.
resource 'ics#' (20308, purgeable) {
    pixels {
        "................"
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXX.X."
        ".XXXXXXXXXXX..X."
        ".XXXXXXXXXX...X."
        ".XXXXXXXXX....X."
        ".XXXXXXXX.....X."
        ".XXXXXXX......X."
        ".XXXXXX.......X."
        ".XXXXX........X."
        ".XXXX.........X."
        ".XXX..........X."
        ".XX...........X."
        ".XXXXXXXXXXXXXX."
        "................"
    }
    mask {
        "................"
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXX.X."
        ".XXXXXXXXXXX..X."
        ".XXXXXXXXXX...X."
        ".XXXXXXXXX....X."
        ".XXXXXXXX.....X."
        ".XXXXXXX......X."
        ".XXXXXX.......X."
        ".XXXXX........X."
        ".XXXX.........X."
        ".XXX..........X."
        ".XX...........X."
        ".XXXXXXXXXXXXXX."
        "................"
    }
}
resource 'ics8' (20308, purgeable) {
    pixels {
        "................"
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXXXX."
        ".XXXXXXXXXXXX.X."
        ".XXXXXXXXXXX..X."
        ".XXXXXXXXXX...X."
        ".XXXXXXXXX....X."
        ".XXXXXXXX.....X."
        ".XXXXXXX......X."
        ".XXXXXX.......X."
        ".XXXXX........X."
        ".XXXX.........X."
        ".XXX..........X."
        ".XX...........X."
        ".XXXXXXXXXXXXXX."
        "................"
    }
}

# Icon 20310: mirror.
resource 'ics#' (20310, purgeable) {
    pixels {
        "........X......."
        "........X......."
        "......X..X......"
        "......X.XXX....."
        ".....XX.XXX....."
        ".....XX..X.X...."
        "....XXX.XX.X...."
        "....XXX.XX..X..."
        "...XXXX..X..X..."
        "...XXXX.XX...X.."
        "..XXXXX.XX...X.."
        "..XXXXX..X....X."
        ".XXXXXX.XX....X."
        "........XXXXXXXX"
        "................"
        "........X......."
    }
    mask {
        "........X......."
        "........X......."
        "......X..X......"
        "......X.XXX....."
        ".....XX.XXX....."
        ".....XX..X.X...."
        "....XXX.XX.X...."
        "....XXX.XX..X..."
        "...XXXX..X..X..."
        "...XXXX.XX...X.."
        "..XXXXX.XX...X.."
        "..XXXXX..X....X."
        ".XXXXXX.XX....X."
        "........XXXXXXXX"
        "................"
        "........X......."
    }
}
resource 'ics8' (20310, purgeable) {
    legend { "b" = 211, "d" = 252 }
    pixels {
        "........d......."
        "........d......."
        "......b..X......"
        "......b.dXX....."
        ".....bb.dXX....."
        ".....bb..X.X...."
        "....bbb.dX.X...."
        "....bbb.dX..X..."
        "...bbbb..X..X..."
        "...bbbb.dX...X.."
        "..bbbbb.dX...X.."
        "..bbbbb..X....X."
        ".bbbbbb.dX....X."
        "........dXXXXXXX"
        "................"
        "........d......."
    }
}

# Icon 20312: rotate left.
resource 'ics#' (20312, purgeable) {
    pixels {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "XXXXXX......XX.."
        ".XXXX.......XX.."
        "..XX............"
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        "................"
    }
    mask {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "XXXXXX......XX.."
        ".XXXX.......XX.."
        "..XX............"
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        "................"
    }
}
resource 'ics8' (20312, purgeable) {
    legend { "b" = 211, "g" = 249, "d" = 252 }
    pixels {
        "................"
        "................"
        "................"
        ".....bbbbbb....."
        "....bbbbbbbb...."
        "...bbb....bbb..."
        "..bbb......bbb.."
        "bbbbbb......bb.."
        ".bbbb.......bb.."
        "..bb............"
        ".....dddddddd..."
        ".....dggggggd..."
        ".....dggggggd..."
        ".....dggggggd..."
        ".....dddddddd..."
        "................"
    }
}

# Icon 20314: rotate right.
resource 'ics#' (20314, purgeable) {
    pixels {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "..XX......XXXXXX"
        "..XX.......XXXX."
        "............XX.."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "................"
    }
    mask {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "..XX......XXXXXX"
        "..XX.......XXXX."
        "............XX.."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "................"
    }
}
resource 'ics8' (20314, purgeable) {
    legend { "b" = 211, "g" = 249, "d" = 252 }
    pixels {
        "................"
        "................"
        "................"
        ".....bbbbbb....."
        "....bbbbbbbb...."
        "...bbb....bbb..."
        "..bbb......bbb.."
        "..bb......bbbbbb"
        "..bb.......bbbb."
        "............bb.."
        "...dddddddd....."
        "...dggggggd....."
        "...dggggggd....."
        "...dggggggd....."
        "...dddddddd....."
        "................"
    }
}

# Icon 20316: rulers.
resource 'ics#' (20316, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXX"
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
        "XXXXX..........."
    }
}
resource 'ics8' (20316, purgeable) {
    legend { "g" = 249, "d" = 252 }
    pixels {
        "ggggdgXgXgXgXgXg"
        "ggggdgXgggXgggXg"
        "ggggdgXgggXgggXg"
        "ggggdggggggggggg"
        "dddddddddddddddd"
        "ggggd..........."
        "XXXgd..........."
        "ggggd..........."
        "Xgggd..........."
        "ggggd..........."
        "XXXgd..........."
        "ggggd..........."
        "Xgggd..........."
        "ggggd..........."
        "XXXgd..........."
        "ggggd..........."
    }
}

# Icon 20318: information window.
resource 'ics#' (20318, purgeable) {
    pixels {
        "................"
        ".....XXXXXXX...."
        "...XX......XX..."
        "..XX...XX...XX.."
        "..X....XX....XX."
        ".X............X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        "..X....XX....XX."
        "..XX..XXXX..XX.."
        "...XX......XX..."
        ".....XXXXXXX...."
        "................"
    }
    mask {
        "................"
        ".....XXXXXXX...."
        "...XX......XX..."
        "..XX...XX...XX.."
        "..X....XX....XX."
        ".X............X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        "..X....XX....XX."
        "..XX..XXXX..XX.."
        "...XX......XX..."
        ".....XXXXXXX...."
        "................"
    }
}
resource 'ics8' (20318, purgeable) {
    legend { "b" = 211 }
    pixels {
        "................"
        ".....bbbbbbb...."
        "...bb......bb..."
        "..bb...bb...bb.."
        "..b....bb....bb."
        ".b............b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        "..b....bb....bb."
        "..bb..bbbb..bb.."
        "...bb......bb..."
        ".....bbbbbbb...."
        "................"
    }
}

# Icon 20320: frames of the film, shown.
resource 'ics#' (20320, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "X..............X"
        "X..............X"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "X..............X"
        "X..............X"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (20320, purgeable) {
    legend { "b" = 211, "d" = 252 }
    pixels {
        "bbbbbbbbbbbbbbbb"
        "bXXXXXX..XXXXXXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXXXXXX..XXXXXXb"
        "b..............b"
        "b..............b"
        "bXXXXXX..XXXXXXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXXXXXX..XXXXXXb"
        "bbbbbbbbbbbbbbbb"
    }
}

# Icon 20322: frames of the film.
resource 'ics#' (20322, purgeable) {
    pixels {
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
    }
    mask {
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
    }
}
resource 'ics8' (20322, purgeable) {
    legend { "g" = 249 }
    pixels {
        "................"
        ".XXXXXX..XXXXXX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XXXXXX..XXXXXX."
        "................"
        "................"
        ".XXXXXX..XXXXXX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XXXXXX..XXXXXX."
        "................"
    }
}

# Icon 20500: information window.
resource 'ics#' (20500, purgeable) {
    pixels {
        "................"
        ".....XXXXXXX...."
        "...XX......XX..."
        "..XX...XX...XX.."
        "..X....XX....XX."
        ".X............X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        "..X....XX....XX."
        "..XX..XXXX..XX.."
        "...XX......XX..."
        ".....XXXXXXX...."
        "................"
    }
    mask {
        "................"
        ".....XXXXXXX...."
        "...XX......XX..."
        "..XX...XX...XX.."
        "..X....XX....XX."
        ".X............X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        ".X.....XX.....X."
        "..X....XX....XX."
        "..XX..XXXX..XX.."
        "...XX......XX..."
        ".....XXXXXXX...."
        "................"
    }
}
resource 'ics8' (20500, purgeable) {
    legend { "b" = 211 }
    pixels {
        "................"
        ".....bbbbbbb...."
        "...bb......bb..."
        "..bb...bb...bb.."
        "..b....bb....bb."
        ".b............b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        ".b.....bb.....b."
        "..b....bb....bb."
        "..bb..bbbb..bb.."
        "...bb......bb..."
        ".....bbbbbbb...."
        "................"
    }
}

# Icon 20502: mirror.
resource 'ics#' (20502, purgeable) {
    pixels {
        "........X......."
        "........X......."
        "......X..X......"
        "......X.XXX....."
        ".....XX.XXX....."
        ".....XX..X.X...."
        "....XXX.XX.X...."
        "....XXX.XX..X..."
        "...XXXX..X..X..."
        "...XXXX.XX...X.."
        "..XXXXX.XX...X.."
        "..XXXXX..X....X."
        ".XXXXXX.XX....X."
        "........XXXXXXXX"
        "................"
        "........X......."
    }
    mask {
        "........X......."
        "........X......."
        "......X..X......"
        "......X.XXX....."
        ".....XX.XXX....."
        ".....XX..X.X...."
        "....XXX.XX.X...."
        "....XXX.XX..X..."
        "...XXXX..X..X..."
        "...XXXX.XX...X.."
        "..XXXXX.XX...X.."
        "..XXXXX..X....X."
        ".XXXXXX.XX....X."
        "........XXXXXXXX"
        "................"
        "........X......."
    }
}
resource 'ics8' (20502, purgeable) {
    legend { "b" = 211, "d" = 252 }
    pixels {
        "........d......."
        "........d......."
        "......b..X......"
        "......b.dXX....."
        ".....bb.dXX....."
        ".....bb..X.X...."
        "....bbb.dX.X...."
        "....bbb.dX..X..."
        "...bbbb..X..X..."
        "...bbbb.dX...X.."
        "..bbbbb.dX...X.."
        "..bbbbb..X....X."
        ".bbbbbb.dX....X."
        "........dXXXXXXX"
        "................"
        "........d......."
    }
}

# Icon 20504: rotate left.
resource 'ics#' (20504, purgeable) {
    pixels {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "XXXXXX......XX.."
        ".XXXX.......XX.."
        "..XX............"
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        "................"
    }
    mask {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "XXXXXX......XX.."
        ".XXXX.......XX.."
        "..XX............"
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        ".....XXXXXXXX..."
        "................"
    }
}
resource 'ics8' (20504, purgeable) {
    legend { "b" = 211, "g" = 249, "d" = 252 }
    pixels {
        "................"
        "................"
        "................"
        ".....bbbbbb....."
        "....bbbbbbbb...."
        "...bbb....bbb..."
        "..bbb......bbb.."
        "bbbbbb......bb.."
        ".bbbb.......bb.."
        "..bb............"
        ".....dddddddd..."
        ".....dggggggd..."
        ".....dggggggd..."
        ".....dggggggd..."
        ".....dddddddd..."
        "................"
    }
}

# Icon 20506: rotate right.
resource 'ics#' (20506, purgeable) {
    pixels {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "..XX......XXXXXX"
        "..XX.......XXXX."
        "............XX.."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "................"
    }
    mask {
        "................"
        "................"
        "................"
        ".....XXXXXX....."
        "....XXXXXXXX...."
        "...XXX....XXX..."
        "..XXX......XXX.."
        "..XX......XXXXXX"
        "..XX.......XXXX."
        "............XX.."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "...XXXXXXXX....."
        "................"
    }
}
resource 'ics8' (20506, purgeable) {
    legend { "b" = 211, "g" = 249, "d" = 252 }
    pixels {
        "................"
        "................"
        "................"
        ".....bbbbbb....."
        "....bbbbbbbb...."
        "...bbb....bbb..."
        "..bbb......bbb.."
        "..bb......bbbbbb"
        "..bb.......bbbb."
        "............bb.."
        "...dddddddd....."
        "...dggggggd....."
        "...dggggggd....."
        "...dggggggd....."
        "...dddddddd....."
        "................"
    }
}

# Icon 20508: automatic crop.
resource 'ics#' (20508, purgeable) {
    pixels {
        "................"
        ".XXXX......XXXX."
        ".X............X."
        ".X............X."
        ".X..XXXXXXXX..X."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        ".X..XXXXXXXX..X."
        ".X............X."
        ".X............X."
        ".XXXX......XXXX."
        "................"
    }
    mask {
        "................"
        ".XXXX......XXXX."
        ".X............X."
        ".X............X."
        ".X..XXXXXXXX..X."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        "....XXXXXXXX...."
        ".X..XXXXXXXX..X."
        ".X............X."
        ".X............X."
        ".XXXX......XXXX."
        "................"
    }
}
resource 'ics8' (20508, purgeable) {
    legend { "b" = 211, "g" = 249, "d" = 252 }
    pixels {
        "................"
        ".bbbb......bbbb."
        ".b............b."
        ".b............b."
        ".b..dddddddd..b."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        "....dggggggd...."
        ".b..dddddddd..b."
        ".b............b."
        ".b............b."
        ".bbbb......bbbb."
        "................"
    }
}

# Icon 20510: frames of the film, shown.
resource 'ics#' (20510, purgeable) {
    pixels {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "X..............X"
        "X..............X"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
    mask {
        "XXXXXXXXXXXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "X..............X"
        "X..............X"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXX..XXXXXXX"
        "XXXXXXXXXXXXXXXX"
    }
}
resource 'ics8' (20510, purgeable) {
    legend { "b" = 211, "d" = 252 }
    pixels {
        "bbbbbbbbbbbbbbbb"
        "bXXXXXX..XXXXXXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXXXXXX..XXXXXXb"
        "b..............b"
        "b..............b"
        "bXXXXXX..XXXXXXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXddddX..XddddXb"
        "bXXXXXX..XXXXXXb"
        "bbbbbbbbbbbbbbbb"
    }
}

# Icon 20512: frames of the film.
resource 'ics#' (20512, purgeable) {
    pixels {
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
    }
    mask {
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
        "................"
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        ".XXXXXX..XXXXXX."
        "................"
    }
}
resource 'ics8' (20512, purgeable) {
    legend { "g" = 249 }
    pixels {
        "................"
        ".XXXXXX..XXXXXX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XXXXXX..XXXXXX."
        "................"
        "................"
        ".XXXXXX..XXXXXX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XggggX..XggggX."
        ".XXXXXX..XXXXXX."
        "................"
    }
}

# Icon 19000: the window's size box.
resource 'ics#' (19000, purgeable) {
    pixels {
        "................"
        "................"
        "................"
        "...............X"
        "..............XX"
        ".............XX."
        "............XX.."
        "...........XX..X"
        "..........XX..XX"
        ".........XX..XX."
        "........XX..XX.."
        ".......XX..XX..X"
        "......XX..XX..XX"
        ".....XX..XX..XX."
        "....XX..XX..XX.."
        "...XX..XX..XX..."
    }
    mask {
        "................"
        "................"
        "................"
        "...............X"
        "..............XX"
        ".............XX."
        "............XX.."
        "...........XX..X"
        "..........XX..XX"
        ".........XX..XX."
        "........XX..XX.."
        ".......XX..XX..X"
        "......XX..XX..XX"
        ".....XX..XX..XX."
        "....XX..XX..XX.."
        "...XX..XX..XX..."
    }
}
resource 'ics8' (19000, purgeable) {
    legend { "g" = 249, "d" = 252 }
    pixels {
        "................"
        "................"
        "................"
        "...............d"
        "..............dg"
        ".............dg."
        "............dg.."
        "...........dg..d"
        "..........dg..dg"
        ".........dg..dg."
        "........dg..dg.."
        ".......dg..dg..d"
        "......dg..dg..dg"
        ".....dg..dg..dg."
        "....dg..dg..dg.."
        "...dg..dg..dg..."
    }
}
