// SPDX-License-Identifier: GPL-3.0-or-later
#include "mutations.h"

#include "sqlite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <random>

namespace kesmar::fuzz {

namespace {

// Hidden entries are listed too, so a temporary or journal file left by the tool shows up. Sorting
// by name lets EprouverConversion compare the result with a fixed list.
QStringList contenu(const QString &dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// All randomness comes from one generator seeded with graine, so the order and number of draws are
// part of the result: adding, removing or moving a call to entre changes the file that a noted
// seed gives back.
QByteArray Muter(const QByteArray &sain, std::uint64_t graine, QString *recette) {
    std::mt19937_64 hasard(graine);
    // Both bounds are included and the distribution requires a <= b, so a caller computing its
    // bounds from a size must keep them in order.
    const auto entre = [&](qsizetype a, qsizetype b) {  // [a, b]
        return static_cast<qsizetype>(std::uniform_int_distribution<long long>(a, b)(hasard));
    };
    QByteArray d = sain;
    // The test on the size comes first so that byte 0x14 is read only when it exists. The import
    // mutator picks its page size by the same rule.
    const qsizetype page = d.size() > 0x14 && d[0x14] == 0 ? 2048 : 4096;
    // An incomplete last page is not counted: 10000 bytes with 4096-byte pages give 2. The count
    // comes from the intact file and is not updated after a cut, hence the clamps on d.size()
    // below.
    const qsizetype pages = std::max<qsizetype>(d.size() / page, 1);
    QStringList faits;
    // Les pages 1 à 3 portent l'en-tête chiffré, la définition du catalogue et ses cartes :
    // visées plus souvent que les autres.
    const auto unePage = [&] { return entre(0, 2) == 0 ? entre(1, std::min<qsizetype>(3, pages - 1)) : entre(0, pages - 1); };
    const int nb = static_cast<int>(entre(1, 3));
    // One to three mutations pile up on the same bytes. A cut may leave nothing, and the loop then
    // stops because the other cases need at least one byte to index.
    for (int m = 0; m < nb && !d.isEmpty(); ++m) {
        // Out of ten draws, three scatter bytes, two hit one page, one changes a word, one
        // overwrites a page, two cut at a page limit and one cuts anywhere.
        switch (entre(0, 9)) {
        case 0:
        case 1:
        case 2: {  // quelques octets n'importe où
            const int n = static_cast<int>(entre(1, 16));
            for (int k = 0; k < n; ++k) d[entre(0, d.size() - 1)] = static_cast<char>(entre(0, 255));
            faits << QStringLiteral("%1 octets").arg(n);
            break;
        }
        case 3:
        case 4: {  // quelques octets d'une même page, souvent dans son en-tête
            const qsizetype p = unePage();
            const int n = static_cast<int>(entre(1, 8));
            const qsizetype portee = entre(0, 1) ? 128 : page;
            for (int k = 0; k < n; ++k) {
                // An earlier cut may have removed page p. With 4096-byte pages, a file cut to 3
                // pages and p = 7, the offset starts at 28672 and is brought back to 12287, the
                // last byte.
                const qsizetype i = std::min(p * page + entre(0, portee - 1), d.size() - 1);
                d[i] = static_cast<char>(entre(0, 255));
            }
            faits << QStringLiteral("%1 octets de la page %2").arg(n).arg(p);
            break;
        }
        case 5: {  // un mot de 16 ou 32 bits remplacé par une valeur qui compte
            const qsizetype p = unePage();
            // With 4096-byte pages the draw goes up to 2046, so the offset is even and at most
            // 4092: even a 32-bit word stays inside the page.
            const qsizetype i = std::min(p * page + 2 * entre(0, page / 2 - 2), d.size() - 4);
            static const quint32 valeurs[] = {0, 1, 2, 0xffff, 0xffffffff, 0x7fffffff, 0x8000, 0x1fff};
            quint32 v = valeurs[entre(0, 7)];
            // Half the time the value becomes a small number near the page count: for 10 pages it
            // runs from 0 to 12, where 10, 11 and 12 lie past the last page.
            if (entre(0, 1)) v = static_cast<quint32>(entre(0, pages + 2));
            const int largeur = entre(0, 1) ? 2 : 4;
            // Low byte first: 0x1fff is written ff 1f on two bytes, ff 1f 00 00 on four.
            for (int k = 0; k < largeur && i + k < d.size(); ++k) d[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
            faits << QStringLiteral("mot de la page %1 à %2").arg(p).arg(v);
            break;
        }
        case 6: {  // une page remplacée par une autre, des zéros ou des 0xff
            const qsizetype p = unePage();
            const int sorte = static_cast<int>(entre(0, 2));
            // Drawn even when the page is filled with zeros or 0xff. The copy is taken from sain,
            // not d, so it brings intact content, and can even repair page p when both numbers are
            // equal.
            const qsizetype autre = entre(0, pages - 1);
            for (qsizetype k = 0; k < page && p * page + k < d.size(); ++k)
                d[p * page + k] = sorte == 0 ? sain.at(std::min(autre * page + k, sain.size() - 1)) : sorte == 1 ? '\0' : '\xff';
            faits << QStringLiteral("page %1 écrasée").arg(p);
            break;
        }
        case 7:
        case 8: {  // coupé à une limite de page (le format de la taille reste juste)
            // With 10 pages, p runs from 3 to 9: at least three pages stay and at least one goes.
            // The min below keeps a file that is already shorter at its size.
            const qsizetype p = entre(3, std::max<qsizetype>(pages - 1, 3));
            d.truncate(std::min(d.size(), p * page));
            faits << QStringLiteral("coupé à %1 pages").arg(p);
            break;
        }
        default: {  // coupé n'importe où
            d.truncate(entre(0, d.size() - 1));
            faits << QStringLiteral("coupé à %1 octets").arg(d.size());
            break;
        }
        }
    }
    if (recette) *recette = faits.join(QStringLiteral(", "));
    return d;
}

Constat EprouverConversion(const QString &outil, const QByteArray &octets, const QString &racine) {
    // The folder is new for each case and removed on every return, so whatever it holds besides
    // the input came from the tool.
    QTemporaryDir d(racine + QStringLiteral("/cas-XXXXXX"));
    if (!d.isValid()) return {Fin::Faute, QStringLiteral("dossier de travail impossible")};
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    const QString cible = d.filePath(QStringLiteral("Transactions.db"));
    {
        // The inner block closes the file, and so flushes it, before the tool is started on it.
        QFile f(ancien);
        if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size()) return {Fin::Faute, QStringLiteral("écriture")};
    }
    QProcess p;
    // Une machine à court de processus ou de mémoire peut refuser de lancer l'outil : ce n'est
    // pas une faute de l'outil, on réessaie un peu avant de le dire.
    for (int essai = 0; essai < 5; ++essai) {
        p.start(outil, {QStringLiteral("importer"), ancien, cible});
        if (p.waitForStarted(60000)) break;
        QThread::msleep(200);
    }
    if (p.state() == QProcess::NotRunning && p.error() == QProcess::FailedToStart)
        return {Fin::Faute, QStringLiteral("l'outil n'a pas pu être lancé : ") + p.errorString()};
    // After ten minutes the tool is killed, then waited for, so that it is gone before its folder
    // is removed.
    if (!p.waitForFinished(10 * 60 * 1000)) {
        p.kill();
        p.waitForFinished();
        return {Fin::Faute, QStringLiteral("l'outil ne finit pas")};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Listed before Base opens the result below, so that files SQLite could place beside it are
    // not blamed on the tool.
    const QStringList present = contenu(d.path());
    // This concerns the tool itself. A reader child that crashes is an accepted ending, which the
    // tool reports with code 3.
    if (p.exitStatus() != QProcess::NormalExit)
        return {Fin::Faute, QStringLiteral("l'outil s'est arrêté par le signal %1 : %2").arg(p.exitCode()).arg(err.right(600))};
    if (p.exitCode() == 0) {
        if (present != QStringList{QStringLiteral("Transactions.db"), QStringLiteral("Transactions.mdb")})
            return {Fin::Faute, QStringLiteral("réussite annoncée, dossier : ") + present.join(u' ')};
        try {
            Base b(cible);
            // SQLite answers a single row "ok" for a sound file; otherwise the first row describes
            // a problem.
            Instruction i(b, QStringLiteral("PRAGMA integrity_check"));
            if (!i.step() || i.texte(0) != QLatin1String("ok")) return {Fin::Faute, QStringLiteral("fichier écrit non intègre")};
        } catch (const ErreurBD &e) {
            return {Fin::Faute, QStringLiteral("fichier écrit illisible : ") + e.message()};
        }
        return {Fin::Converti, {}};
    }
    // Un échec : une phrase en français, et rien d'autre que l'ancien fichier dans le dossier.
    if (present != QStringList{QStringLiteral("Transactions.mdb")})
        return {Fin::Faute, QStringLiteral("échec (code %1) mais dossier : %2").arg(p.exitCode()).arg(present.join(u' '))};
    const QStringList lignes = err.trimmed().split(u'\n', Qt::SkipEmptyParts);
    QStringList phrases;
    // Progress lines are not part of the verdict. Three of them and one sentence give a size of 1;
    // no sentence, or two, is a fault whatever the exit code.
    for (const QString &l : lignes)
        if (!l.startsWith(QStringLiteral("Progression : "))) phrases << l;
    if (phrases.size() != 1) return {Fin::Faute, QStringLiteral("échec (code %1), sortie d'erreur : %2").arg(p.exitCode()).arg(err.right(600))};
    const QString phrase = phrases.first();
    // The whole sentence is compared, path included, so rewording it in the tool means changing it
    // here too.
    if (p.exitCode() == 3) {
        const QString attendu = QStringLiteral("La conversion de « %1 » a échoué. L'outil de conversion s'est arrêté en lisant ce "
                                               "fichier, qui est peut-être endommagé ; aucun fichier n'a été créé.")
                                    .arg(ancien);
        if (phrase != attendu) return {Fin::Faute, QStringLiteral("enfant arrêté, phrase : ") + phrase};
        return {Fin::EnfantArrete, phrase};
    }
    // Code 1 is the one accepted refusal: a well-formed sentence with code 2 is still a fault.
    if (p.exitCode() != 1 || !phrase.endsWith(u'.'))
        return {Fin::Faute, QStringLiteral("refus (code %1) : %2").arg(p.exitCode()).arg(phrase)};
    return {Fin::Refuse, phrase};
}

}  // namespace kesmar::fuzz
