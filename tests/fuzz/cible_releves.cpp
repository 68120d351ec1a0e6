// SPDX-License-Identifier: GPL-3.0-or-later
// Cibles des lecteurs de relevés (OFX, QIF, CSV). Un fichier de banque quelconque donne soit
// une erreur en français, soit des lignes sûres à écrire : une ligne acceptée a une date
// AAAA-MM-JJ réelle et un montant non nul ; une ligne refusée dit pourquoi ; un solde de fin a
// une date réelle ou aucune. Un CSV ou un QIF relu avec les réglages devinés la première fois
// redonne les mêmes lignes (c'est ce que l'aperçu fait quand l'utilisateur touche un réglage,
// et ce que retient la correspondance).
#include "cibles.h"

#include "lecteurs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kesmar::fuzz {

namespace {

using releves::ErreurReleve;
using releves::Ligne;
using releves::Releve;

bool dateReelle(const QString &d) {
    return d.size() == 10 && QDate::fromString(d, QStringLiteral("yyyy-MM-dd")).isValid();
}

void verifierLigne(const Ligne &l, qsizetype nbLignesFichier) {
    EXIGER(l.numero >= 0 && l.numero <= nbLignesFichier);
    if (l.correction) EXIGER(l.refus == releves::kRefusCorrection);
    if (!l.refus.isEmpty()) return;
    EXIGER(dateReelle(l.date));
    EXIGER(l.montant != 0);
}

void verifierReleve(const Releve &r, releves::Format format, qsizetype nbLignesFichier) {
    EXIGER(r.format == format);
    EXIGER(!r.encodage.isEmpty());
    // La date d'un solde de fin est une vraie date, ou aucune.
    for (const releves::CompteBanque &c : r.comptes) EXIGER(c.dateSolde.isEmpty() || dateReelle(c.dateSolde));
    for (const Ligne &l : r.lignes) {
        verifierLigne(l, nbLignesFichier);
        if (l.compteBanque.isEmpty()) continue;
        bool connu = false;
        for (const releves::CompteBanque &c : r.comptes) connu = connu || c.id == l.compteBanque;
        EXIGER(connu);
    }
}

bool memesLignes(const Releve &a, const Releve &b) {
    if (a.lignes.size() != b.lignes.size()) return false;
    for (std::size_t i = 0; i < a.lignes.size(); ++i) {
        const Ligne &x = a.lignes[i], &y = b.lignes[i];
        if (x.numero != y.numero || x.date != y.date || x.montant != y.montant || x.details != y.details ||
            x.refus != y.refus)
            return false;
    }
    return true;
}

// Lecture en mémoire (QIF, CSV) : une erreur, ou des lignes sûres qui se relisent à l'identique.
int eprouverTexte(const std::uint8_t *d, std::size_t n, releves::Format format) {
    const QByteArray octets(reinterpret_cast<const char *>(d), static_cast<qsizetype>(n));
    const qsizetype nbLignes = octets.count('\n') + 1;
    auto lire = [&](const releves::Options &o) {
        return format == releves::Format::Qif ? releves::LireQif(octets, o) : releves::LireCsv(octets, o);
    };
    Releve r;
    try {
        r = lire({});
    } catch (const ErreurReleve &e) {
        EXIGER(!e.phrase().isEmpty() && e.ligne() >= 0 && e.ligne() <= nbLignes);
        return 0;
    }
    verifierReleve(r, format, nbLignes);
    releves::Options o = r.options;
    o.format = format;
    o.encodage = r.encodage;
    Releve relu;
    try {
        relu = lire(o);
    } catch (const ErreurReleve &) {
        EXIGER(false);  // les réglages devinés ne rendent pas le fichier illisible
    }
    EXIGER(memesLignes(r, relu));
    EXIGER(relu.aChoisir == r.aChoisir);
    return 0;
}

// libofx lit un fichier : les octets sont écrits dans un dossier de travail, en mémoire si possible.
const QString &dossier() {
    static QTemporaryDir d(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kesmar-fuzz-ofx-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/kesmar-fuzz-ofx-XXXXXX"));
    static const QString chemin = d.path();
    return chemin;
}

}  // namespace

int EprouverQif(const std::uint8_t *d, std::size_t n) { return eprouverTexte(d, n, releves::Format::Qif); }

int EprouverCsv(const std::uint8_t *d, std::size_t n) { return eprouverTexte(d, n, releves::Format::Csv); }

int EprouverOfx(const std::uint8_t *d, std::size_t n) {
    const QString chemin = dossier() + QStringLiteral("/releve.ofx");
    {
        QFile f(chemin);
        EXIGER(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXIGER(f.write(reinterpret_cast<const char *>(d), static_cast<qsizetype>(n)) == static_cast<qint64>(n));
    }
    try {
        const Releve r = releves::LireOfx(chemin, {});
        verifierReleve(r, releves::Format::Ofx, 0);
    } catch (const ErreurReleve &e) {
        EXIGER(!e.phrase().isEmpty());
    }
    return 0;
}

}  // namespace kesmar::fuzz
