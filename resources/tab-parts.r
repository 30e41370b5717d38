# The tab parts picture: the shapes from which the tab control draws its tabs, panel corners
# and their shadows. Each part is a mask: black takes the caller's colour in full, white
# leaves what lies beneath, the greys mix the two. The parts and where they lie:
#   0-1   left and right slopes of a tab above the panel (12 x 20 at 0,0 and 12,0)
#   2     the shadow to the right of such a tab (14 x 20 at 24,0)
#   3-4   top and bottom slopes of a tab beside the panel (20 x 12 at 38,0 and 58,0)
#   5-6   their shadows (20 x 14 at 38,12 and 58,12)
#   7-10  the panel's rounded corners (6 x 6 at 0,20 6,20 0,26 6,26)
#   11-14 the corners' shadows (at 12,20 18,20 12,26 18,26; 6 x 6, 8 x 6, 6 x 8, 8 x 8)
resource 'PICT' (16100, "Tab parts") {
    legend {
        "a" = 0xEEEE, "b" = 0xDDDD, "c" = 0xCCCC, "d" = 0xBBBB
        "e" = 0xAAAA, "f" = 0x9999, "g" = 0x8888, "h" = 0x7777
        "i" = 0x6666, "j" = 0x5555, "k" = 0x4444, "l" = 0x3333
        "m" = 0x2222, "n" = 0x1111
    }
    pixels {
        ".........glXXlg..........dcba.........lgb.................XXXXXXXXXXXXXXXXXXXX"
        ".......alXXXXXXla........dddcb........XXXlfa..............XXXXXXXXXXXXXXXXXXXl"
        ".......lXXXXXXXXl........ddddcb.......XXXXXXjfa...........XXXXXXXXXXXXXXXXXXXg"
        "......gXXXXXXXXXXg.......dddddba......XXXXXXXXnie.........XXXXXXXXXXXXXXXXXXl."
        "......lXXXXXXXXXXl.......dddddcb......XXXXXXXXXXXnic......XXXXXXXXXXXXXXXXXla."
        "......XXXXXXXXXXXX.......ddddddb......XXXXXXXXXXXXXX......XXXXXXXXXXXXXXXlg..."
        "....cXXXXXXXXXXXXXXc.....dddddddb.....XXXXXXXXXXXXXXXlg...XXXXXXXXXXXXXX......"
        "....iXXXXXXXXXXXXXXi.....dddddddba....XXXXXXXXXXXXXXXXXla.XXXXXXXXXXXnic......"
        "....nXXXXXXXXXXXXXXn.....ddddddddb....XXXXXXXXXXXXXXXXXXl.XXXXXXXXnie........."
        "...eXXXXXXXXXXXXXXXXe....ddddddddba...XXXXXXXXXXXXXXXXXXXgXXXXXXjfa..........."
        "...iXXXXXXXXXXXXXXXXi....ddddddddba...XXXXXXXXXXXXXXXXXXXlXXXlfa.............."
        "..anXXXXXXXXXXXXXXXXna...dddddddddb...XXXXXXXXXXXXXXXXXXXXlgb................."
        "..fXXXXXXXXXXXXXXXXXXf...dddddddddba..ba..................dddddddddddddddddddb"
        "..jXXXXXXXXXXXXXXXXXXj...dddddddddca..ddcba...............dddddddddddddddddddb"
        ".aXXXXXXXXXXXXXXXXXXXXa..ddddddddddb..dddddcba............ddddddddddddddddddcb"
        ".fXXXXXXXXXXXXXXXXXXXXf..ddddddddddba.ddddddddbaa.........ddddddddddddddddddbb"
        ".lXXXXXXXXXXXXXXXXXXXXl..ddddddddddcb.dddddddddddba.......dddddddddddddddddcba"
        "bXXXXXXXXXXXXXXXXXXXXXXb.dddddddddddb.dddddddddddddb......ddddddddddddddddcbb."
        "gXXXXXXXXXXXXXXXXXXXXXXg.dddddddddddbaddddddddddddddcba...ddddddddddddddcbbb.."
        "lXXXXXXXXXXXXXXXXXXXXXXl.dddddddddddcbddddddddddddddddcb..dddddddddddddbbba..."
        "...glXXlg..........dcba...............dddddddddddddddddcb.dddddddddddbbb......"
        ".alXXXXXXla.....bc.dddcb..............ddddddddddddddddddbaddddddddbbbba......."
        ".lXXXXXXXXl....cdd.ddddcb.............ddddddddddddddddddcbdddddcbbbaa........."
        "gXXXXXXXXXXg..cddd.dddddba............dddddddddddddddddddbddcbbbaa............"
        "lXXXXXXXXXXl.bdddd.dddddcb............dddddddddddddddddddbbbbba..............."
        "XXXXXXXXXXXX.cdddd.ddddddb............bbbbbbbbbbbbbbbbbbbbba.................."
        "XXXXXXXXXXXX.......ddddddb...................................................."
        "lXXXXXXXXXXldddddddddddddb...................................................."
        "gXXXXXXXXXXgcdddddddddddcb...................................................."
        ".lXXXXXXXXl.bdddddddddddbb...................................................."
        ".alXXXXXXla.acdddddddddcba...................................................."
        "...glXXlg....bcdddddddcbb....................................................."
        "..............bbcdddcbbb......................................................"
        "...............abbbbbba......................................................."
    }
}
