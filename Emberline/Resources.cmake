# The resources embedded in the module, one line each:
#   qln_resource(<resource name> <file below Emberline/> <how> [<block ID>])
# where <how> is
#   DEFINITIONS   text definitions, compiled by qlnc
#   STRING <ID>   the file's text, less one trailing line end, as a stream
#                 string in a compressed data block with that ID
#   BLOCK <ID>    the file's bytes in a compressed data block with that ID
#   BANK <ID>     a preset bank written as text (tools/qlnbank), converted by
#                 the definitions and stored lists listed before it and
#                 compiled into a bank record in a compressed data block
#   LIST <ID>     the same for a stored preset list (version word, bank)
#   RAW           the file's bytes as they are (fonts, image sets, banks)
# Resource names are exactly the names the code and the definitions ask for,
# such as "../../../Gfx/Fonts/base.fnt" for a font.

qln_resource("SharedData.xml" Data/SharedData.xml DEFINITIONS)

# Application-data defaults. The empty ones are placeholders until their
# contents are defined.
qln_resource("AppDataLocal_uicolor-name" AppData/uicolor-name.txt STRING dstr)
qln_resource("AppDataLocal_koren-presets" AppData/koren-presets.xml LIST alst)
qln_resource("AppDataLocal_ui-palette-cache" AppData/ui-palette-cache.bin BLOCK adat)
qln_resource("AppDataLocal_uicolor-palette" AppData/uicolor-palette.bin BLOCK adat)
qln_resource("AppDataGlobal_uicolor-presets" AppData/uicolor-presets.bin BLOCK adat)

# The factory bank of the master registry. After the triode models: the
# bank compiler loads the definitions, whose Model states name that list.
qln_resource("FactoryROM.cbf" Data/FactoryROM.xml BANK abnk)
