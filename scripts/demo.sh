# Draws each kind of layer from the sample services, edits offline and synchronises. Sourced by ./plexa.

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
export PLEXA_HOME=$demo/home
site=$PLEXA_SERVICES/demo

# Shows a command of the host as a user would type it, and runs it.
show() {
    echo "./plexa $*"
    host "$@"
}

show add county.plexa image "$site/rest/services/Terrain/ImageServer"
show add county.plexa map "$site/rest/services/County/MapServer"
show draw county.plexa county.png --rotate 20
show add cached.plexa map "$site/rest/services/CachedCounty/MapServer"
show draw cached.plexa cached.png
