# Draws each kind of layer from the sample services, edits offline and synchronises. Sourced by ./plexa.

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
export PLEXA_HOME=$demo/home
site=$PLEXA_SERVICES/demo

# A word as a shell takes it back: quoted unless it is made of characters that no shell reads specially.
quoted() {
    if [[ $1 =~ ^[A-Za-z0-9_./:,@%+=-]+$ ]]; then
        printf '%s' "$1"
    else
        printf "'%s'" "${1//\'/\'\\\'\'}"
    fi
}

# Shows a command of the host as a user would type it, with the variables that it is given first, and runs it.
show() {
    local -a variables=()
    while [[ $1 =~ ^[A-Z_]+= ]]; do
        variables+=("$1")
        shift
    done
    local line=""
    for word in "${variables[@]}"; do
        line+="${word%%=*}=$(quoted "${word#*=}") "
    done
    line+="./plexa"
    for word in "$@"; do
        line+=" $(quoted "$word")"
    done
    echo "$line"
    (
        ((${#variables[@]} == 0)) || export "${variables[@]}"
        host "$@"
    )
}

show add world.plexa xyz "$site/tiles/world"
show draw world.plexa world.png --srid 4326 --bbox -180,-80,180,85 --size 1440x660
show add europe.plexa xyz "$site/tiles/land"
show add europe.plexa xyz "$site/tiles/cities/{level}/{col}/{row}.png"
show draw europe.plexa europe.png --bbox -3500000,2500000,6500000,10000000 --rotate 15

show add wms.plexa wms "$PLEXA_MAPPROXY/service" --layer world,cities
show draw wms.plexa wms.png --bbox -3500000,2500000,6500000,10000000
show add wmts.plexa wmts "$PLEXA_MAPPROXY/wmts/1.0.0/WMTSCapabilities.xml" --layer world --srid 4326
show add wmts.plexa wmts "$PLEXA_MAPPROXY/service" --layer cities --srid 4326
show draw wmts.plexa wmts.png --size 1024x512

show add county.plexa image "$site/rest/services/Terrain/ImageServer"
show add county.plexa map "$site/rest/services/County/MapServer"
show draw county.plexa county.png --rotate 20
show add cached.plexa map "$site/rest/services/CachedCounty/MapServer"
show draw cached.plexa cached.png
show add server.plexa server "$site/rest/services/County/MapServer"
show draw server.plexa server.png
show PLEXA_PASSWORD='open sesame' add secured.plexa server "$site/rest/services/SecureCounty/MapServer" --user demo
show draw secured.plexa secured.png --srid 4326

show add park.plexa feature "$site/rest/services/Park/FeatureServer"
show rows park.plexa 0 --where "Height > 10"
# The same frame before and after the edits, so that they can be told at a glance.
park_frame=(--bbox 8,47,18,57 --size 800x800)
show draw park.plexa park.png "${park_frame[@]}"

cat >edits.json <<'END'
{"adds": [{"attributes": {"Name": "Sapling", "Kind": 2}, "geometry": {"x": 13, "y": 53}}],
 "updates": [{"attributes": {"OBJECTID": 1, "Height": 32}}],
 "deletes": [3],
 "attachments": {"adds": [{"objectId": 1, "file": "park.png", "contentType": "image/png"}]}}
END
show offline park.plexa
show edit park.plexa 0 edits.json
show draw park.plexa park-offline.png "${park_frame[@]}"
show sync park.plexa
show rows park.plexa 0

echo
echo "The pictures are in $demo:"
for picture in "$demo"/*.png; do
    echo "    ${picture##*/}"
done
