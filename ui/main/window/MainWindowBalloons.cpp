/*
 * Holds the help-tag rows and replaces a row's text where the right one depends on the window's
 * state. The chooser matches on the pane id and writes the new list and item into the caller's
 * tip, returning false, or returns true and leaves the tip untouched. Because the write is in
 * place, a rewritten tip keeps its text until the next choice.
 */
#include "ui/main/window/MainWindowBalloons.h"

namespace fv::mainwindow {

namespace {

// The table is writable for that reason. Pane ids are case-sensitive: 'reSe' and 'ReSe' are
// separate rows with different texts.
SBalloonTip sBalloon[kBalloonCount] = {
    {'PrvB', 16100, 2},  {'Scan', 16100, 3},  {'Cler', 16100, 5},  {'ZomB', 16100, 6},
    {'MuPh', 16101, 6},  {'sIms', 16101, 8},  {'sPps', 16101, 9},  {'SScn', 16100, 3},
    {'Prev', 16100, 2},  {'sOsz', 16101, 12}, {'sAsp', 16101, 13}, {'tCrp', 16102, 1},
    {'tMvI', 16102, 2},  {'tZom', 16102, 3},  {'AuCr', 16102, 4},  {'NePo', 16102, 5},
    {'Mirr', 16102, 6},  {'t270', 16102, 7},  {'t 90', 16102, 8},  {'tRlr', 16102, 9},
    {'tIfo', 16102, 11}, {'ThuB', 16102, 12}, {'SAuC', 16102, 4},  {'SMir', 16102, 6},
    {'St27', 16102, 7},  {'St90', 16102, 8},  {'StIf', 16102, 11}, {'SThu', 16102, 12},
    {'aCMd', 16103, 1},  {'aCRs', 16103, 2},  {'aWid', 16103, 3},  {'aHei', 16103, 4},
    {'aUnt', 16103, 5},  {'KPro', 16103, 6},  {'aWiS', 16103, 7},  {'aHeS', 16103, 8},
    {'aSca', 16103, 9},  {'arSc', 16103, 9},  {'MuCp', 16103, 10}, {'RsMc', 16103, 11},
    {'aFSz', 16103, 13}, {'aIms', 16101, 8},  {'OsIC', 16101, 13}, {'ToLo', 16104, 4},
    {'ToSa', 16104, 5},  {'TnBC', 16104, 7},  {'TnGm', 16104, 10}, {'TnHg', 16104, 14},
    {'TnCv', 16104, 18}, {'TnBW', 16104, 38}, {'aPSz', 16106, 2},  {'moIr', 16106, 3},
    {'unSh', 16106, 4},  {'reDu', 16106, 5},  {'caLi', 16106, 13}, {'Pref', 16106, 14},
    {'hiQu', 16106, 15}, {'scCa', 16106, 16}, {'gerC', 16106, 20}, {'gerG', 16106, 21},
    {'auTs', 16104, 22}, {'ToSe', 16104, 35}, {'reSe', 16104, 37}, {'SOSz', 16103, 18},
    {'vExp', 16106, 22}, {'maCh', 16106, 19}, {'maEd', 16106, 17}, {'maAr', 16106, 17},
    {'GEts', 16106, 24}, {'ReSe', 16106, 25}, {'LigH', 16106, 27},
};

} // namespace

SBalloonTip* BalloonTable() {
    return sBalloon;
}

bool ChooseBalloonText(SBalloonTip* tip, const SBalloonState& state) {
    if (!tip)
        return true;
    // Returns false for the caller to pass on, so one statement both sets the text and reports the
    // change.
    auto use = [tip](int16_t list, int16_t item) {
        tip->listID = list;
        tip->index = item;
        return false;
    };
    switch (tip->paneID) {
    case 'ZomB':
        // Zoom-in gives item 8 in thumbnail mode and 6 otherwise; any other title gives 7,
        // whatever the mode.
        if (state.zoomShowsZoomIn)
            return use(16100, state.thumbnailMode ? 8 : 6);
        return use(16100, 7);
    case 'sPps':
        return use(16101, 9);
    case 'vExp':
        switch (state.expandedSection) {
        case 'Vie3':
            return use(16106, 22);
        case 'Vie4':
            return use(16106, 23);
        case 'Vie5':
            return use(16106, 26);
        default:
            return true;
        }
    case 'reDu':
        return use(16106, state.lightPathFilm ? 6 : 5);
    case 'MuCp':
        // Both outcomes are written out, since the tip may still hold the text of the other state.
        return use(16103, state.multiCropTitleIsFlatbed ? 10 : 14);
    case 'RsMc':
        return use(16103, state.multiCropTitleIsFlatbed ? 11 : 15);
    default:
        return true;
    }
}

} // namespace fv::mainwindow
