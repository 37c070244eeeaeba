/*
 * Turns an errno value into a short lower-case Czech reason for messages the user reads, and falls
 * back to the number for any value the switch has no text for.
 */
#include "platform/text/system_error.h"

#include <cerrno>

namespace evidor::text {

std::string SystemErrorText(int error) {
  switch (error) {
    case ENOENT: return "soubor nebo složka neexistuje";
    case ENOTDIR: return "část cesty není složka";
    case EISDIR: return "cesta vede ke složce, ne k souboru";
    // The two permission errors share one text, as do the two "too many open files" errors below.
    case EACCES:
    case EPERM: return "přístup odepřen";
    case EEXIST: return "soubor již existuje";
    case ENOSPC: return "na disku není volné místo";
    case EROFS: return "disk je jen pro čtení";
    case EIO: return "chyba čtení nebo zápisu na disk";
    case ENAMETOOLONG: return "název je příliš dlouhý";
    case EMFILE:
    case ENFILE: return "je otevřeno příliš mnoho souborů";
    case ENOMEM: return "nedostatek paměti";
    case EBUSY: return "soubor nebo zařízení je používáno";
    case EFBIG: return "soubor je příliš velký";
    case ENOEXEC: return "soubor není spustitelný program";
    case EINVAL: return "neplatný argument";
#ifdef EDQUOT  // not every system's runtime knows disk quotas
    case EDQUOT: return "překročena kvóta disku";
#endif
#ifdef ELOOP
    case ELOOP: return "příliš mnoho symbolických odkazů v cestě";
#endif
    // Any other value, such as 42, yields the fixed prefix followed by "42", so the function
    // always returns some text.
    default: return "systémová chyba č. " + std::to_string(error);
  }
}

}  // namespace evidor::text
