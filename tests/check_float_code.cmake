# Disassembles LIBRARY (the core and the effects) and fails on instructions
# that would change the single-precision results: fused multiply-add, and
# arithmetic on x87 (excess precision) or on NEON (flushes subnormals).
# PROCESSOR is CMAKE_SYSTEM_PROCESSOR of the build.
if(PROCESSOR MATCHES "^(aarch64|arm64)")
  set(forbidden "(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)")
elseif(PROCESSOR MATCHES "^arm")
  # vmla/vmls/vnmla/vnmls on s registers are VFP's chained forms: they round
  # the product before adding, as separate instructions do.
  set(forbidden "(vfma|vfms|vfnma|vfnms)[.][a-z0-9.]+|v(add|sub|mul|mla|mls|div|abs|neg|max|min)[.]f32[ \t]+[qd][0-9]+")
elseif(PROCESSOR MATCHES "^(i.86|x86)$")
  set(forbidden "f(add|sub|subr|mul|div|divr|iadd|isub|imul|idiv|sqrt|scale|prem|rndint)[a-z0-9]*")
elseif(PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(forbidden "vfn?m(add|sub)[a-z0-9]*")
else()
  message(FATAL_ERROR "no float-code rules for ${PROCESSOR}")
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
# objdump lines: "  offset:<TAB>mnemonic<SPACE/TAB>operands".
string(REGEX MATCHALL ":\t(${forbidden})[ \t,][^\n]*" found "${out}")
list(LENGTH found count)
if(count GREATER 0)
  list(JOIN found "\n" listing)
  message(FATAL_ERROR "${count} forbidden float instructions in ${LIBRARY}:\n${listing}")
endif()
message(STATUS "${LIBRARY}: no fused multiply-add, x87 or NEON float arithmetic")
