# Prints the fault matrix from the rows its tests wrote (DIR/*.row, one table line each) and
# keeps it as DIR/table.md.
file(GLOB rows "${DIR}/*.row")
list(SORT rows)
set(table "| feature in use | fault | outcome | time to relink |\n|---|---|---|---|\n")
foreach(row ${rows})
  file(READ "${row}" line)
  string(APPEND table "${line}")
endforeach()
file(WRITE "${DIR}/table.md" "${table}")
message("${table}")
