#!/usr/bin/env bash
# Makes the client's icons (client/img/<folder>/<name>.png) listed in icons.txt
# and writes img.qrc. Four sources:
#   - theme-icons.txt: pictures of Debian's breeze-icon-theme, rendered with
#     rsvg-convert (librsvg2-bin), some recoloured, turned or marked with an
#     emblem (the states of the site tree's icons);
#   - drawn-icons.txt: pictures this project draws as SVG (the source beside
#     the first PNG made from it), where the theme has none;
#   - the tile status icons (event/): converted from the pictures the
#     rendering library is built from, renderer/core/osdicons/*.xpm;
#   - what is text by nature (the division layouts, the PTZ number keys):
#     labelled tiles drawn here with ImageMagick.
# Run this again after adding a line to icons.txt and to one of the lists;
# with paths as arguments it redraws only those.
set -euo pipefail
cd "$(dirname "$0")"

font=DejaVu-Sans-Bold
theme=/usr/share/icons/breeze
osdicons=../../renderer/core/osdicons
# The ink of the theme's monochrome pictures (its text colour), also used by
# the drawn pictures so that colour= recolours both.
ink='#232629'
# Pictures turned by an angle that is not a right angle are drawn this many
# times larger, turned, then scaled down, so their edges stay smooth.
oversample=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source_of() {  # list file, resource path -> "source | options" of its line, or nothing
    awk -F' [|] ' -v path="$2" '!/^#/ && NF >= 2 && $1 == path { sub(/^[^|]*[|] /, ""); print; exit }' "$1"
}

theme_file_of() {  # icon name, pixel size, design size -> the theme's SVG drawn nearest that size
    local name=$1 size=$2 design=$3 dir
    [[ -n $design ]] && size=$design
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

# A picture from an SVG: the SVG, recoloured, drawn fitted to the resource
# (or N pixels square with size=N), turned, placed on a transparent canvas of
# the resource's size (centred, or at at=X,Y), rimmed, greyed, and an emblem
# drawn over it.
#   options: colour=#rrggbb  the ink becomes this colour
#            gray            greyed and lightened (an off state)
#            rotate=D        turned D degrees clockwise
#            size=N          the glyph N pixels square
#            at=X,Y          the glyph's top left corner
#            design=N        the theme's design for N pixels (theme pictures)
#            halo            a light rim round the glyph, so that it shows on any
#                            ground (a selected row, a map picture)
#            emblem=NAME     emblems/NAME.svg, drawn at the resource's size, over it
render_picture() {  # resource path, SVG file, options
    local path=$1 svg=$2 options=$3
    local folder=${path%/*} name=${path##*/}
    local size w h colour='' gray='' rotate=0 glyph='' at='' halo='' emblem='' opt
    size=$(size_of "$folder" "$name"); w=${size%x*}; h=${size#*x}
    for opt in $options; do
        case $opt in
            colour=*) colour=${opt#colour=} ;;
            gray) gray=1 ;;
            rotate=*) rotate=${opt#rotate=} ;;
            size=*) glyph=${opt#size=} ;;
            at=*) at=${opt#at=} ;;
            design=*) ;;
            halo) halo=1 ;;
            emblem=*) emblem=${opt#emblem=} ;;
            *) echo "$path: unknown option $opt" >&2; return 1 ;;
        esac
    done
    if [[ -n $at && -z $glyph ]]; then
        echo "$path: at= needs size=" >&2
        return 1
    fi
    local gw=${glyph:-$w} gh=${glyph:-$h} scale=1
    if (( rotate % 90 != 0 )); then
        scale=$oversample
    fi
    local recolour="s/$ink/${colour:-$ink}/gI"
    sed "$recolour" "$svg" | rsvg-convert -a -w $((gw * scale)) -h $((gh * scale)) > "$work/glyph.png"
    # The glyph on its own square (or the resource's shape), so turning keeps it in place.
    convert "$work/glyph.png" -background none -gravity center -extent "$((gw * scale))x$((gh * scale))" \
        "$work/glyph.png"
    if (( rotate % 90 != 0 )); then
        convert "$work/glyph.png" -virtual-pixel transparent -distort SRT "$rotate" \
            -filter Lanczos -resize "${gw}x${gh}" "$work/glyph.png"
    elif (( rotate != 0 )); then
        convert "$work/glyph.png" -background none -rotate "$rotate" "$work/glyph.png"
    fi
    if [[ -n $at ]]; then
        convert -size "${w}x${h}" xc:none "$work/glyph.png" -geometry "$(printf '%+d%+d' "${at%,*}" "${at#*,}")" \
            -composite "$work/picture.png"
    else
        convert "$work/glyph.png" -background none -gravity center -extent "${w}x${h}" "$work/picture.png"
    fi
    if [[ -n $halo ]]; then
        convert "$work/picture.png" -alpha extract -morphology Dilate Disk:1 -evaluate multiply 0.85 \
            -background white -alpha shape "$work/halo.png"
        convert "$work/halo.png" "$work/picture.png" -composite "$work/picture.png"
    fi
    if [[ -n $gray ]]; then
        convert "$work/picture.png" -modulate 140,0 "$work/picture.png"
    fi
    if [[ -n $emblem ]]; then
        rsvg-convert -w "$w" -h "$h" "emblems/$emblem.svg" > "$work/emblem.png"
        convert "$work/picture.png" "$work/emblem.png" -composite "$work/picture.png"
    fi
    convert "$work/picture.png" -depth 8 -strip "PNG32:$path"
}

render_labelled_tile() {  # resource path: a rounded tile with the name's text (text by nature only)
    local path=$1 folder=${path%/*} name=${path##*/} base size w h label points colour
    base=${name%.png}; size=$(size_of "$folder" "$name"); w=${size%x*}; h=${size#*x}
    label=${base#menu_}; label=${label%_off}
    case $folder in
        ptz) colour='#3d4f63' ;;
        *) colour='#2c5d8f' ;;
    esac
    points=$(( (h < w ? h : w) * 4 / 10 ))
    (( ${#label} > 2 )) && points=$(( (h < w ? h : w) * 3 / 10 ))
    convert -size "${w}x${h}" xc:none -fill "$colour" \
        -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $((h / 5)),$((h / 5))" \
        -fill white -font "$font" -pointsize "$points" -gravity center -annotate 0 "$label" \
        -depth 8 -strip "PNG32:$path"
}

only=("$@")
wanted() {  # resource path -> whether this run draws it (every one without arguments)
    (( ${#only[@]} == 0 )) && return 0
    local arg
    for arg in "${only[@]}"; do [[ $arg == "$1" ]] && return 0; done
    return 1
}

while IFS= read -r path; do
    [[ -z $path || $path == \#* ]] && continue
    wanted "$path" || continue
    folder=${path%/*}; name=${path##*/}; base=${name%.png}
    mkdir -p "$folder"
    line=$(source_of theme-icons.txt "$path")
    if [[ -n $line ]]; then
        icon=${line%% | *}; options=''; [[ $line == *' | '* ]] && options=${line#* | }
        design=''; [[ $options =~ design=([0-9]+) ]] && design=${BASH_REMATCH[1]}
        size=$(size_of "$folder" "$name"); w=${size%x*}; h=${size#*x}
        glyph=$(( h < w ? h : w )); [[ $options =~ size=([0-9]+) ]] && glyph=${BASH_REMATCH[1]}
        render_picture "$path" "$(theme_file_of "$icon" "$glyph" "$design")" "$options"
        continue
    fi
    line=$(source_of drawn-icons.txt "$path")
    if [[ -n $line ]]; then
        svg=${line%% | *}; options=''; [[ $line == *' | '* ]] && options=${line#* | }
        render_picture "$path" "$svg" "$options"
        continue
    fi
    if [[ $folder == event ]]; then
        convert "$osdicons/$base.xpm" -depth 8 -strip "PNG32:$path"
        continue
    fi
    if [[ $path =~ ^menu_toolbar/menu_([0-9]+[x+][0-9]+|32)\.png$ || $path =~ ^ptz/[0-9]_off\.png$ ]]; then
        render_labelled_tile "$path"
        continue
    fi
    echo "$path: no source (add a line to theme-icons.txt or drawn-icons.txt)" >&2
    exit 1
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
