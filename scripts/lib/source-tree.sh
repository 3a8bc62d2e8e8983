# Sourced by scripts/package and scripts/source-package-check.

# lunotar_copy_tree SOURCE_DIR DEST_DIR: the files git knows of in the work
# tree and the new ones it does not ignore (so no build folders), copied into
# DEST_DIR, which must exist.
lunotar_copy_tree() {
    local src="$1" dest="$2"
    (
        cd "$src"
        git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf - | tar -xf - -C "$dest"
    )
}
