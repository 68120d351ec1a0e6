// SPDX-License-Identifier: GPL-3.0-or-later
#include "vfs_fautes.h"

#include <sqlite3.h>

#include <cstring>

namespace kesmar::fautes {

namespace {

// État de la cale : un seul processus de test, un seul fil.
struct Etat {
    bool armee = false;
    Genre genre = Genre::Ecriture;
    // Rank of the operation to fail, counted from 1. echouer() increments vues before comparing,
    // so the first operation seen has rank 1.
    int n = 0;
    Panne panne = Panne::ErreurES;
    bool persistante = false;
    int vues = 0;
    bool declenchee = false;
};
Etat etat;

// Altération silencieuse : ce que le disque écrit de travers sans rien dire.
struct Alteration {
    // Kept apart from etat, so a silent alteration and an injected fault can be active
    // independently of each other.
    bool active = false;
    QByteArray cherche, remplace;
    int faites = 0;
};
Alteration alteration;

// Also serves as the installed flag: it stays null until Installer() has run.
sqlite3_vfs *reel = nullptr;  // le VFS par défaut d'origine
sqlite3_vfs cale;

// Faut-il faire échouer cette opération ? Compte l'opération si son genre est armé.
bool echouer(Genre g) {
    // Operations of another kind pass through without being counted, so n ranks only those of the
    // armed kind.
    if (!etat.armee || etat.genre != g) return false;
    ++etat.vues;
    // With n = 3, the third operation fails and the fourth succeeds; if persistante is set, the
    // fourth and later ones fail too.
    if (etat.vues == etat.n || (etat.persistante && etat.vues > etat.n)) {
        etat.declenchee = true;
        return true;
    }
    return false;
}

// Used by xWrite and xTruncate only. A refused deletion counts as a write but keeps its own I/O
// error, even when the disk is said to be full.
int codeEcriture(int erreurES) { return etat.panne == Panne::DisquePlein ? SQLITE_FULL : erreurES; }

// Le fichier de la cale : l'en-tête SQLite, puis le fichier du VFS réel juste derrière.
struct Fichier {
    // Must stay the first member: SQLite only knows a sqlite3_file pointer, and the casts back to
    // Fichier rely on both having the same address.
    sqlite3_file base;
    // Points into the same block, allocated by SQLite, so it is never freed separately.
    sqlite3_file *vrai;
    bool principal;  // le fichier de données (ni un journal, ni un fichier de travail)
};

sqlite3_file *vrai(sqlite3_file *f) { return reinterpret_cast<Fichier *>(f)->vrai; }

int fClose(sqlite3_file *f) {
    sqlite3_file *v = vrai(f);
    // The real file has no methods if its opening failed, and then there is nothing to close.
    return v->pMethods ? v->pMethods->xClose(v) : SQLITE_OK;
}
int fRead(sqlite3_file *f, void *tampon, int n, sqlite3_int64 pos) {
    if (echouer(Genre::Lecture)) return SQLITE_IOERR_READ;
    return vrai(f)->pMethods->xRead(vrai(f), tampon, n, pos);
}
int fWrite(sqlite3_file *f, const void *tampon, int n, sqlite3_int64 pos) {
    // The fault is decided before the real file is touched, so a refused write puts no byte on
    // disk and is not counted as altered.
    if (echouer(Genre::Ecriture)) return codeEcriture(SQLITE_IOERR_WRITE);
    if (alteration.active && reinterpret_cast<Fichier *>(f)->principal) {
        // Works on a copy: SQLite's own buffer is const and keeps the right value, so only the
        // disk content differs.
        QByteArray page(static_cast<const char *>(tampon), n);
        // Only the first occurrence in this write is replaced, and a value split across two writes
        // is not found.
        const qsizetype i = page.indexOf(alteration.cherche);
        if (i >= 0) {
            // Equal lengths keep the page at n bytes, with everything after the value in its
            // place.
            page.replace(i, alteration.cherche.size(), alteration.remplace);
            ++alteration.faites;
            return vrai(f)->pMethods->xWrite(vrai(f), page.constData(), n, pos);
        }
    }
    return vrai(f)->pMethods->xWrite(vrai(f), tampon, n, pos);
}
int fTruncate(sqlite3_file *f, sqlite3_int64 taille) {
    if (echouer(Genre::Ecriture)) return codeEcriture(SQLITE_IOERR_TRUNCATE);
    return vrai(f)->pMethods->xTruncate(vrai(f), taille);
}
int fSync(sqlite3_file *f, int flags) {
    if (echouer(Genre::Synchro)) return SQLITE_IOERR_FSYNC;
    return vrai(f)->pMethods->xSync(vrai(f), flags);
}
int fFileSize(sqlite3_file *f, sqlite3_int64 *taille) { return vrai(f)->pMethods->xFileSize(vrai(f), taille); }
int fLock(sqlite3_file *f, int n) { return vrai(f)->pMethods->xLock(vrai(f), n); }
int fUnlock(sqlite3_file *f, int n) { return vrai(f)->pMethods->xUnlock(vrai(f), n); }
int fCheckReservedLock(sqlite3_file *f, int *r) { return vrai(f)->pMethods->xCheckReservedLock(vrai(f), r); }
int fFileControl(sqlite3_file *f, int op, void *arg) { return vrai(f)->pMethods->xFileControl(vrai(f), op, arg); }
int fSectorSize(sqlite3_file *f) { return vrai(f)->pMethods->xSectorSize(vrai(f)); }
int fDeviceCharacteristics(sqlite3_file *f) { return vrai(f)->pMethods->xDeviceCharacteristics(vrai(f)); }
int fShmMap(sqlite3_file *f, int i, int sz, int ecrit, void volatile **p) {
    return vrai(f)->pMethods->xShmMap(vrai(f), i, sz, ecrit, p);
}
int fShmLock(sqlite3_file *f, int pos, int n, int flags) { return vrai(f)->pMethods->xShmLock(vrai(f), pos, n, flags); }
void fShmBarrier(sqlite3_file *f) { vrai(f)->pMethods->xShmBarrier(vrai(f)); }
int fShmUnmap(sqlite3_file *f, int suppr) { return vrai(f)->pMethods->xShmUnmap(vrai(f), suppr); }
// Pages obtained by memory mapping do not go through fRead, so they are neither counted nor failed
// as reads.
int fFetch(sqlite3_file *f, sqlite3_int64 pos, int n, void **p) { return vrai(f)->pMethods->xFetch(vrai(f), pos, n, p); }
int fUnfetch(sqlite3_file *f, sqlite3_int64 pos, void *p) { return vrai(f)->pMethods->xUnfetch(vrai(f), pos, p); }

// Version 3 announces the shared-memory and memory-mapping entries. They forward without a check,
// so the real file's methods must provide them too.
const sqlite3_io_methods methodes = {
    3,          fClose,       fRead,     fWrite,       fTruncate,  fSync,
    fFileSize,  fLock,        fUnlock,   fCheckReservedLock,       fFileControl,
    fSectorSize, fDeviceCharacteristics, fShmMap,      fShmLock,   fShmBarrier,
    fShmUnmap,  fFetch,       fUnfetch,
};

int vOpen(sqlite3_vfs *, sqlite3_filename nom, sqlite3_file *f, int flags, int *sortie) {
    auto *fichier = reinterpret_cast<Fichier *>(f);
    // The real file starts just past this header, in the extra room that Installer() requests
    // through szOsFile.
    fichier->vrai = reinterpret_cast<sqlite3_file *>(fichier + 1);
    fichier->principal = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    // Cleared before any return: SQLite calls xClose after a failed open if pMethods is not null.
    f->pMethods = nullptr;
    if (echouer(Genre::Ouverture)) return SQLITE_CANTOPEN;
    const int rc = reel->xOpen(reel, nom, fichier->vrai, flags, sortie);
    // Sans méthodes réelles, SQLite ne doit pas appeler xClose sur la cale.
    if (fichier->vrai->pMethods) f->pMethods = &methodes;
    return rc;
}
int vDelete(sqlite3_vfs *, const char *nom, int syncDossier) {
    // With a rollback journal in DELETE mode, removing the journal is what commits the
    // transaction, so this fault strikes at the commit itself.
    if (echouer(Genre::Ecriture)) return SQLITE_IOERR_DELETE;
    return reel->xDelete(reel, nom, syncDossier);
}
int vAccess(sqlite3_vfs *, const char *nom, int flags, int *r) { return reel->xAccess(reel, nom, flags, r); }
int vFullPathname(sqlite3_vfs *, const char *nom, int n, char *sortie) {
    return reel->xFullPathname(reel, nom, n, sortie);
}
void *vDlOpen(sqlite3_vfs *, const char *nom) { return reel->xDlOpen(reel, nom); }
void vDlError(sqlite3_vfs *, int n, char *msg) { reel->xDlError(reel, n, msg); }
void (*vDlSym(sqlite3_vfs *, void *h, const char *sym))(void) { return reel->xDlSym(reel, h, sym); }
void vDlClose(sqlite3_vfs *, void *h) { reel->xDlClose(reel, h); }
int vRandomness(sqlite3_vfs *, int n, char *sortie) { return reel->xRandomness(reel, n, sortie); }
int vSleep(sqlite3_vfs *, int us) { return reel->xSleep(reel, us); }
int vCurrentTime(sqlite3_vfs *, double *t) { return reel->xCurrentTime(reel, t); }
int vGetLastError(sqlite3_vfs *, int n, char *msg) { return reel->xGetLastError(reel, n, msg); }
int vCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return reel->xCurrentTimeInt64(reel, t); }

}  // namespace

void Installer() {
    // A second pass would find the shim itself as the default VFS, and each call would then
    // forward to itself endlessly.
    if (reel) return;
    reel = sqlite3_vfs_find(nullptr);
    std::memset(&cale, 0, sizeof cale);
    // Version 2 adds xCurrentTimeInt64; the system-call entries of version 3 are not announced and
    // stay null.
    cale.iVersion = 2;
    // SQLite allocates this many bytes per open file: the header plus whatever the real VFS needs.
    cale.szOsFile = static_cast<int>(sizeof(Fichier)) + reel->szOsFile;
    cale.mxPathname = reel->mxPathname;
    cale.zName = "kesmar-fautes";
    cale.xOpen = vOpen;
    cale.xDelete = vDelete;
    cale.xAccess = vAccess;
    cale.xFullPathname = vFullPathname;
    cale.xDlOpen = vDlOpen;
    cale.xDlError = vDlError;
    cale.xDlSym = vDlSym;
    cale.xDlClose = vDlClose;
    cale.xRandomness = vRandomness;
    cale.xSleep = vSleep;
    cale.xCurrentTime = vCurrentTime;
    cale.xGetLastError = vGetLastError;
    cale.xCurrentTimeInt64 = vCurrentTimeInt64;
    // The 1 makes it the default. SQLite keeps the pointer, hence a cale with static lifetime.
    sqlite3_vfs_register(&cale, 1);
}

void Armer(Genre genre, int n, Panne panne, bool persistante) {
    // Replaces the whole state, so the counters restart from zero with each arming.
    etat = Etat{true, genre, n, panne, persistante, 0, false};
}

// Leaves any alteration in force; that one is stopped by CesserAlteration().
void Desarmer() { etat.armee = false; }

void Alterer(const QByteArray &cherche, const QByteArray &remplace) {
    // An empty pattern would match at the start of every write, and a different length would shift
    // the bytes that follow.
    Q_ASSERT(cherche.size() == remplace.size() && !cherche.isEmpty());
    alteration = Alteration{true, cherche, remplace, 0};
}
void CesserAlteration() { alteration.active = false; }
int Alterations() { return alteration.faites; }
int Vues() { return etat.vues; }
bool Declenchee() { return etat.declenchee; }

QString NomGenre(Genre g) {
    switch (g) {
    case Genre::Ecriture: return QStringLiteral("écriture");
    case Genre::Synchro: return QStringLiteral("synchro");
    case Genre::Lecture: return QStringLiteral("lecture");
    case Genre::Ouverture: return QStringLiteral("ouverture");
    }
    // Reached only for a value outside the enumeration; gives a null string.
    return {};
}

QString NomPanne(Panne p) { return p == Panne::DisquePlein ? QStringLiteral("disque plein") : QStringLiteral("erreur E/S"); }

}  // namespace kesmar::fautes
