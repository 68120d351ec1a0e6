// SPDX-License-Identifier: GPL-3.0-or-later
#include "chercher.h"

#include "montants.h"
#include "outil.h"
#include "recherche.h"

#include <QIODevice>

#include <limits>

namespace kesmar::outil {

// The extern declaration in the header gives this constant its external linkage. Without that
// header included here, a const pointer at namespace level would be local to this unit and its
// other users would not link.
const char *const kAideChercher =
    "Usage : kesmar-base chercher FICHIER [MOTS...] [--montant X|X..Y] [--du AAAA-MM-JJ]\n"
    "                             [--au AAAA-MM-JJ] [--compte ID] [--categorie ID|aucune]\n"
    "Cherche dans toutes les transactions du fichier, toutes années confondues, comme la fenêtre\n"
    "« Rechercher… » du programme. Le fichier n'est pas modifié.\n"
    "\n"
    "  MOTS                   chaque mot doit être dans les détails, dans n'importe quel ordre ;\n"
    "                         la casse et les accents ne comptent pas, la ponctuation tapée compte :\n"
    "                         un mot de trois caractères ou plus est cherché n'importe où (marche et\n"
    "                         arché trouvent Supermarché, 10% trouve « remise de 10% »), un mot d'un\n"
    "                         ou deux caractères au début d'un mot des détails (n° trouve « n° 12 »)\n"
    "  --montant X            un montant exact (12.50 ou 12,50 selon la langue)\n"
    "  --montant X..Y         un intervalle, bornes comprises (« 100..250 » ; « 100.. » : au moins 100)\n"
    "  --du AAAA-MM-JJ        à partir de cette date\n"
    "  --au AAAA-MM-JJ        jusqu'à cette date (une transaction sans date valide n'est alors pas\n"
    "                         retenue)\n"
    "  --compte ID            un seul compte (voir kesmar-base comptes FICHIER)\n"
    "  --categorie ID|aucune  une seule catégorie, ou les transactions sans catégorie\n"
    "\n"
    "Une ligne par transaction, la plus récente d'abord (celles sans date valide à la fin), champs\n"
    "séparés par des tabulations : clé, date, compte, type, montant, détails. La dernière ligne\n"
    "donne le nombre de transactions et leur total (dépôts moins retraits).\n";

namespace {

// Read on 64 bits and bounded to 32, so the callers' cast to int cannot change the value:
// 4294967297 is refused instead of becoming 1.
std::int64_t entier32(const QString &option, const QString &texte) {
    bool ok = false;
    const qlonglong n = texte.trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("%1 : « %2 » n'est pas un id (un nombre entier).").arg(option, texte), 2);
    return n;
}

// Un champ, en UTF-8 : une ligne par transaction, les sauts de ligne et tabulations des détails
// remplacés.
void ajouterChamp(QByteArray &ligne, const Valeur &v) {
    // The field is written straight at the end of the packet and its start remembered; only the
    // part just added is then examined, and an ordinary field costs no extra copy.
    const qsizetype debut = ligne.size();
    if (v.estReel()) ligne += TexteExact(v.versDouble()).toUtf8();
    else v.ajouterUtf8(ligne);
    const QByteArrayView champ = QByteArrayView(ligne).sliced(debut);
    if (!champ.contains('\n') && !champ.contains('\r') && !champ.contains('\t')) return;
    // The view points into ligne, which is about to be shortened, so the field is copied out
    // before it is changed.
    QByteArray t = champ.toByteArray();
    // The pair must be replaced before its two halves: done later, one Windows line end would give
    // two arrows instead of one.
    t.replace("\r\n", " ↵ ");
    t.replace('\n', " ↵ ");
    t.replace('\r', " ↵ ");
    t.replace('\t', ' ');
    ligne.truncate(debut);
    ligne += t;
}

}  // namespace

int Chercher(const QStringList &a, QTextStream &sortie) {
    // Asking for help wins wherever it stands in the command, and needs no file.
    if (a.contains(QStringLiteral("--help")) || a.contains(QStringLiteral("-h"))) {
        sortie << kAideChercher;
        return 0;
    }
    if (a.isEmpty()) Refuser(QStringLiteral("Usage : kesmar-base chercher FICHIER [MOTS...] [options] (voir --help)"), 2);
    // The file is taken by its position; the words and options are read from the second argument
    // on, in any order.
    const QString chemin = a[0];
    CriteresRecherche c;
    QStringList mots;
    for (qsizetype k = 1; k < a.size(); ++k) {
        const QString &x = a[k];
        // Two dashes mark an option. A word with a single dash, such as -10, is searched for like
        // any other.
        if (!x.startsWith(QLatin1String("--"))) {
            mots << x;
            continue;
        }
        // The options handled below each take one value, so this single test covers them all,
        // before the name itself is checked.
        if (k + 1 >= a.size()) Refuser(QStringLiteral("L'option %1 demande une valeur (voir --help).").arg(x), 2);
        // The index moves past the value, so the loop does not take it for a search word. In «
        // --montant 12.50 pain », only pain goes into mots.
        const QString valeur = a[++k];
        if (x == QLatin1String("--montant")) c.montant = valeur;
        else if (x == QLatin1String("--du")) c.du = valeur;
        else if (x == QLatin1String("--au")) c.au = valeur;
        else if (x == QLatin1String("--compte")) c.idCompte = static_cast<int>(entier32(x, valeur));
        else if (x == QLatin1String("--categorie"))
            c.idCategorie = valeur == QLatin1String("aucune") ? 0 : static_cast<int>(entier32(x, valeur));
        else Refuser(QStringLiteral("Option inconnue « %1 » (voir kesmar-base chercher --help).").arg(x), 2);
    }
    // Joined with blanks, words typed one by one and words given in one quoted argument make the
    // same criterion.
    c.mots = mots.join(u' ');

    auto bd = OuvrirFichier(chemin);
    // Chaque ligne écrite dès qu'elle est lue, sans être gardée, par paquets. Les lignes sont
    // faites en UTF-8 ; vers un fichier (la sortie standard), elles y vont telles quelles, sans
    // repasser par le texte du flux.
    sortie.flush();
    // There is no device when the stream writes into a string; vider then goes through the
    // stream's text instead.
    QIODevice *appareil = sortie.device();
    QByteArray paquet;
    // Empties the packet to its destination and leaves it ready for reuse. It is called from the
    // row callback and once more after the last row.
    const auto vider = [&] {
        if (appareil) appareil->write(paquet);
        else sortie << QString::fromUtf8(paquet);
        paquet.clear();
    };
    // The callback receives the result in progress along with the row, because
    // TexteCompteRecherche needs both to write the account.
    const ResultatRecherche r = ParcourirRecherche(bd->base(), c, [&](const ResultatRecherche &res, const LigneRecherche &l) {
        paquet += QByteArray::number(l.indexTransaction);
        paquet += '\t';
        ajouterChamp(paquet, l.date);
        paquet += '\t';
        paquet += TexteCompteRecherche(res, l).toUtf8();
        paquet += '\t';
        ajouterChamp(paquet, l.type);
        paquet += '\t';
        ajouterChamp(paquet, l.montant);
        paquet += '\t';
        ajouterChamp(paquet, l.details);
        paquet += '\n';
        // The size is tested after the line end, so a packet holds whole lines; it may pass 65536
        // bytes by part of its last row.
        if (paquet.size() >= 64 * 1024) vider();
    });
    // The last packet is seldom full. It must leave before the summary line, which goes through
    // the stream and would otherwise come first.
    vider();
    // Bad criteria come back in the result and not as an exception, so they can be tested only
    // once the search has returned.
    if (!r.erreurSaisie.isEmpty()) Refuser(r.erreurSaisie + u'.', 2);
    if (r.sansCritere)
        Refuser(QStringLiteral("Rien à chercher : donnez des mots ou une option (voir kesmar-base chercher --help)."), 2);
    // The count remains usable when the sum does not: totalValide says whether the total may be
    // shown.
    sortie << TexteNombreTrouvees(r.nombre) << QStringLiteral(", total : ")
           << (r.totalValide ? TexteMontant(r.total) : QStringLiteral("hors des limites du calcul")) << Qt::endl;
    return 0;
}

}  // namespace kesmar::outil
