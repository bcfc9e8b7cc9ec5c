#!/usr/bin/env bash
# Makes the client's icons (client/img/<folder>/<name>.png) listed in icons.txt
# and writes img.qrc. Three sources:
#   - the tool bar and menu pictures of theme-icons.txt: rendered from Debian's
#     breeze-icon-theme with rsvg-convert (librsvg2-bin);
#   - the tile status icons (event/): converted from the pictures the
#     rendering library is built from, renderer/core/osdicons/*.xpm;
#   - everything else (division layouts, PTZ pad, tree and dock icons): drawn
#     here with ImageMagick as labelled tiles.
# Run this again after adding a line to icons.txt or theme-icons.txt.
set -euo pipefail
cd "$(dirname "$0")"

font=DejaVu-Sans-Bold
theme=/usr/share/icons/breeze
osdicons=../../renderer/core/osdicons

theme_name_of() {  # resource path -> breeze icon name, or nothing
    awk -v path="$1" '!/^#/ && NF { name = $NF; $NF = ""; sub(/ $/, ""); if ($0 == path) print name }' theme-icons.txt
}

theme_file_of() {  # icon name, pixel size -> the theme's SVG drawn nearest that size
    local name=$1 size=$2 dir
    for dir in "actions/$size" "devices/$size" "status/$size" "places/$size" "mimetypes/$size" "preferences/$size" \
               actions/32 actions/22 devices/22 status/22 places/22 mimetypes/22 preferences/32 apps/48 actions/16; do
        [[ -e "$theme/$dir/$name.svg" ]] && { echo "$theme/$dir/$name.svg"; return; }
    done
    echo "theme icon $name not found under $theme" >&2
    return 1
}

size_of() {   # folder, file name -> WxH
    local folder=$1 name=$2
    if [[ $name =~ ^([0-9]+)X([0-9]+)_ ]]; then
        echo "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}"; return
    fi
    case $folder in
        menu_toolbar) echo 32x32 ;;
        ptz) echo 28x28 ;;
        "playback site"|"status view"|"map view") echo 23x21 ;;
        event|dvr_cam) echo 16x16 ;;
        etc) echo 20x20 ;;
        logo) [[ $name == lumoran_logo.png ]] && echo 391x147 || echo 64x64 ;;
        *) echo 24x24 ;;
    esac
}

colour_of() {  # folder, base name -> fill colour
    local folder=$1 base=$2
    case $base in
        *Disconnected*|*fail*|*loss*|norec|*LoginFailed*|*off_off*) echo '#8c8c8c'; return ;;
        *Motion*|*motion*) echo '#e0a000'; return ;;
        *Event*|*Alarm*|*alarm*) echo '#c0392b'; return ;;
        *Viewed*) echo '#2e86c1'; return ;;
    esac
    case $folder in
        menu_toolbar) echo '#2c5d8f' ;;
        ptz) echo '#3d4f63' ;;
        "playback site") echo '#1f6f5c' ;;
        "status view") echo '#5a6b2f' ;;
        "color control"|"image effect") echo '#7a4f9a' ;;
        "alarm out") echo '#b03a2e' ;;
        dvr_cam) echo '#2e7d32' ;;
        event) echo '#d35400' ;;
        "map view") echo '#8d6e63' ;;
        "22X22_penel toolbar") echo '#34618c' ;;
        *) echo '#4a4a4a' ;;
    esac
}

label_of() {   # base name (no folder, no extension) -> short text
    local b=$1
    b=${b#[0-9]*X[0-9]*_}; b=${b#menu_}; b=${b#v2 }; b=${b%_off}; b=${b%_on}
    case $b in
        up|up-icon) echo '↑' ;; down|down-icon) echo '↓' ;;
        left|left_blue) echo '←' ;; right|right_blue|"move right") echo '→' ;;
        "left up") echo '↖' ;; "right up") echo '↗' ;;
        "left down") echo '↙' ;; "right down") echo '↘' ;;
        play) echo '▶' ;; play2) echo '▶▶' ;; play3) echo '▶|' ;;
        prev) echo '◀' ;; prev2) echo '◀◀' ;; prev3) echo '|◀' ;;
        stop) echo '■' ;; pause) echo '❚❚' ;; "go to") echo '|◀◀' ;; "go to last") echo '▶▶|' ;;
        "zoom in"|tele) echo '+' ;; "zoom out"|wide) echo '−' ;;
        "n page"|npage|"ch npage") echo '»' ;; "p page"|ppage|"ch ppage") echo '«' ;;
        "backk space") echo '⌫' ;; find) echo '?' ;; remove) echo '×' ;; change|edit) echo '✎' ;;
        "full screen") echo '▣' ;; audio|aud) echo '♪' ;; mute) echo '♪̸' ;;
        *x*[0-9]|[0-9]*+*|32|[0-9]) echo "$b" ;;
        lumoran_logo) echo 'Lumoran Tessiv Pro' ;;
        *)  # initials of the words, else the first three letters
            local words
            words=$(echo "$b" | sed -E 's/([a-z])([A-Z])/\1 \2/g; s/[-_]/ /g')
            if [[ $(echo "$words" | wc -w) -gt 1 ]]; then
                echo "$words" | awk '{for (i = 1; i <= NF && i <= 3; i++) printf toupper(substr($i, 1, 1)); print ""}'
            else
                echo "${b:0:3}" | sed 's/^./\U&/'
            fi ;;
    esac
}

while IFS= read -r path; do
    [[ -z $path || $path == \#* ]] && continue
    folder=${path%/*}; name=${path##*/}; base=${name%.png}
    size=$(size_of "$folder" "$name"); w=${size%x*}; h=${size#*x}
    mkdir -p "$folder"
    themed=$(theme_name_of "$path")
    if [[ -n $themed ]]; then
        # Centred on a transparent square of the resource's size.
        side=$(( h < w ? h : w ))
        rsvg-convert -w "$side" -h "$side" "$(theme_file_of "$themed" "$side")" \
            | convert - -background none -gravity center -extent "${w}x${h}" -depth 8 -strip "PNG32:$path"
        continue
    fi
    if [[ $folder == event ]]; then
        convert "$osdicons/$base.xpm" -depth 8 -strip "PNG32:$path"
        continue
    fi
    colour=$(colour_of "$folder" "$base"); label=$(label_of "$base")
    points=$(( (h < w ? h : w) * 4 / 10 ))
    (( ${#label} > 2 )) && points=$(( (h < w ? h : w) * 3 / 10 ))
    [[ $folder == logo && $base == lumoran_logo ]] && points=30
    convert -size "${w}x${h}" xc:none -fill "$colour" \
        -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $((h / 5)),$((h / 5))" \
        -fill white -font "$font" -pointsize "$points" -gravity center -annotate 0 "$label" \
        -depth 8 -strip "PNG32:$path"
done < icons.txt

{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/img">'
    while IFS= read -r path; do
        [[ -z $path || $path == \#* ]] && continue
        echo "    <file>$path</file>"
    done < icons.txt
    echo '</qresource>'
    echo '</RCC>'
} > img.qrc
