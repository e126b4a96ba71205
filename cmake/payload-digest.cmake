# cmake -DIN=<file> -DOUT=<file> -P payload-digest.cmake
# Writes the SHA-256 of IN to OUT as 64 lower-case hexadecimal digits, with
# no line end: the bytes of the resource the install compares with.
file(SHA256 "${IN}" digest)
string(TOLOWER "${digest}" digest)
file(WRITE "${OUT}.new" "${digest}")
file(RENAME "${OUT}.new" "${OUT}")
