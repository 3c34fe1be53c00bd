# The TarnwickWol module in PowerShell 7, installed as its users install it:
#   pwsh -File module_test.ps1 -Repository DIR -Version VERSION -Pwsh PWSH
# (run by powershell_test.sh, with HOME in the build folder). Installs the
# module from DIR as a local PSResource repository, then wakes receivers on
# 127.0.0.1 through the pipeline: a CSV file, its columns against the
# parameters, MAC addresses as typed, strings, a bad MAC address among good
# ones, -WhatIf; Get-WakeOnLanPacket's bytes; the help and its examples.
# Every send names 127.0.0.1; the default address is only ever shown by
# -WhatIf.
# Prints each failed check; exits 1 on any.
param(
    [Parameter(Mandatory)] [string] $Repository,
    [Parameter(Mandatory)] [string] $Version,
    [Parameter(Mandatory)] [string] $Pwsh
)
Set-StrictMode -Version 3.0
$ErrorActionPreference = 'Stop'
$PSStyle.OutputRendering = 'PlainText'
$script:failures = 0
$script:checks = 0

function Test-That([bool] $Ok, [string] $What) {
    $script:checks++
    if (-not $Ok) {
        Write-Host "FAIL: $What"
        $script:failures++
    }
}

# A UDP receiver bound to 127.0.0.1 on a free port before anything is sent.
# A datagram sent to loopback is queued before the send returns: the
# timeout only bounds a failure.
function New-Receiver {
    $receiver = [System.Net.Sockets.UdpClient]::new(
        [System.Net.IPEndPoint]::new([System.Net.IPAddress]::Loopback, 0))
    $receiver.Client.ReceiveTimeout = 10000
    return $receiver
}

function Get-ReceiverPort($Receiver) { $Receiver.Client.LocalEndPoint.Port }

# The next datagram as hex, or "(nothing)" after the timeout.
function Receive-Hex($Receiver) {
    $from = [System.Net.IPEndPoint]::new([System.Net.IPAddress]::Any, 0)
    try {
        return [Convert]::ToHexString($Receiver.Receive([ref] $from))
    } catch {
        return '(nothing)'
    }
}

# The magic packet for a MAC address in any form, as hex.
function Get-PacketHex([string] $Mac) {
    $digits = ($Mac -replace '[^0-9A-Fa-f]', '').ToUpperInvariant()
    return ('FF' * 6) + ($digits * 16)
}

# Proves that nothing more arrived: a marker sent now must be next. What
# came before it is read, so that it is not blamed on the next check.
$marker = '02:00:00:00:00:01'
function Test-NothingElse($Receiver, [string] $What) {
    [Tarnwick.Wol.WakeOnLan]::Send($marker, '127.0.0.1', (Get-ReceiverPort $Receiver))
    $got = Receive-Hex $Receiver
    Test-That ($got -eq (Get-PacketHex $marker)) "$What (something else arrived)"
    while ($got -ne (Get-PacketHex $marker) -and $got -ne '(nothing)') {
        $got = Receive-Hex $Receiver
    }
}

function Test-Received($Receiver, [string[]] $Macs, [string] $What) {
    foreach ($mac in $Macs) {
        $got = Receive-Hex $Receiver
        Test-That ($got -eq (Get-PacketHex $mac)) "$($What): expected the packet of $mac, got $got"
    }
    Test-NothingElse $Receiver $What
}

# A script block's output with its error records, whether they end it or
# not. (-ErrorVariable misses an error in binding a pipeline object, and
# whether that error ends the pipeline follows -ErrorAction, else the global
# preference: this script's own, Stop.)
function Invoke-Captured([scriptblock] $Block) {
    $ErrorActionPreference = 'Continue'
    try {
        return @(& $Block 2>&1)
    } catch {
        return @($_)
    }
}

function Select-ErrorRecord([object[]] $Output, [switch] $Not) {
    @($Output | Where-Object { ($_ -is [System.Management.Automation.ErrorRecord]) -ne $Not })
}

$work = Join-Path $HOME 'module-test'
New-Item -ItemType Directory -Force $work | Out-Null

# --- Installation from a local repository, for the current user (HOME).
Register-PSResourceRepository -Name TarnwickWolLocal -Uri $Repository -Trusted
Install-PSResource -Name TarnwickWol -Version $Version -Repository TarnwickWolLocal -Scope CurrentUser `
    -TrustRepository -Reinstall -Quiet
$available = @(Get-Module -ListAvailable TarnwickWol)
Test-That ($available.Count -eq 1) "one TarnwickWol module installed, not $($available.Count)"
Test-That ($available[0].Version -eq [version] $Version) "module version $($available[0].Version), not $Version"
Test-That ($available[0].ModuleBase.StartsWith($HOME)) "installed in $($available[0].ModuleBase), outside HOME"
Import-Module TarnwickWol
$commands = (Get-Command -Module TarnwickWol).Name | Sort-Object
Test-That (($commands -join ',') -eq 'Get-WakeOnLanPacket,Send-WakeOnLan') "the module exports $($commands -join ', ')"
Test-That ([Tarnwick.Wol.WakeOnLan]::LibraryVersion -eq $Version) 'the library is not of the module''s version'
# The library that the assembly loaded is the module's own.
# (By the file's name: the folders above it may hold the name too.)
$mapped = @(Get-Content /proc/self/maps | Where-Object { $_ -match '/libtarnwick-wol\.so[^/]*$' } |
        ForEach-Object { $_.Substring($_.IndexOf('/')) } | Sort-Object -Unique)
$native = Join-Path $available[0].ModuleBase 'runtimes/linux-x64/native/libtarnwick-wol.so'
Test-That ($mapped.Count -eq 1 -and $mapped[0] -eq $native) "the library came from $mapped, not $native"

# --- A CSV file through the pipeline: one object per wake-up.
$receiver = New-Receiver
$port = Get-ReceiverPort $receiver
$csv = Join-Path $work 'machines.csv'
Set-Content $csv -Value @(
    'Name,MacAddress'
    'alpha,0A:1B:2C:3D:4E:5F'
    'beta,0a1b2c3d4e60'
    'gamma,0A-1B-2C-3D-4E-61'
)
$results = @(Import-Csv $csv | Send-WakeOnLan -BroadcastAddress 127.0.0.1 -Port $port)
Test-That ($results.Count -eq 3) "a CSV of three MAC addresses gave $($results.Count) objects"
$expected = @('0A:1B:2C:3D:4E:5F', '0a1b2c3d4e60', '0A-1B-2C-3D-4E-61')
for ($i = 0; $i -lt [Math]::Min(3, $results.Count); $i++) {
    $result = $results[$i]
    Test-That ($result.PSObject.TypeNames -contains 'TarnwickWol.WakeOnLanResult') "result $i has no type name"
    Test-That ($result.MacAddress -eq $expected[$i] -and $result.BroadcastAddress -eq '127.0.0.1' -and
        $result.Port -eq $port) "result $i reads $result"
}
Test-Received $receiver $expected 'the CSV file'

# Columns of their own: each row's address and port, by property name.
$other = New-Receiver
Set-Content $csv -Value @(
    'MacAddress,BroadcastAddress,Port'
    "0A:1B:2C:3D:4E:70,127.0.0.1,$port"
    "0A:1B:2C:3D:4E:71,127.0.0.1,$(Get-ReceiverPort $other)"
)
$results = @(Import-Csv $csv | Send-WakeOnLan)
Test-That (($results.Port -join ',') -eq "$port,$(Get-ReceiverPort $other)") "the rows' ports: $($results.Port)"
Test-Received $receiver @('0A:1B:2C:3D:4E:70') 'the first row'
Test-Received $other @('0A:1B:2C:3D:4E:71') 'the second row'
$other.Dispose()

# --- A row's BroadcastAddress and Port against -BroadcastAddress and -Port:
# a parameter given on the command line applies to every row, and a row's
# cell counts only without it. Each case's row comes before a good row,
# which must go whatever happens to it. A row's address that the library
# refuses shows whether the row's address was used, with nothing sent
# anywhere but 127.0.0.1.
$other = New-Receiver
$otherPort = Get-ReceiverPort $other
$rowCases = @(
    @{ What = 'a row''s port'; Address = '127.0.0.1'; Port = $otherPort; Arguments = @{}; To = $other }
    @{ What = 'a row''s port under -Port'; Address = '127.0.0.1'; Port = $otherPort; Arguments = @{ Port = $port }; To = $receiver }
    @{ What = 'a row''s address'; Address = 'not-an-address'; Port = $port; Arguments = @{}
        Error = 'InvalidBroadcastAddress,Send-WakeOnLan'
    }
    @{ What = 'a row''s address under -BroadcastAddress'; Address = 'not-an-address'; Port = $port
        Arguments = @{ BroadcastAddress = '127.0.0.1' }; To = $receiver
    }
    @{ What = 'an empty Port cell under -Port'; Address = '127.0.0.1'; Port = ''; Arguments = @{ Port = $port }; To = $receiver }
    @{ What = 'a Port cell that is no number under -Port'; Address = '127.0.0.1'; Port = 'nine'; Arguments = @{ Port = $port }; To = $receiver }
    @{ What = 'a Port cell that is no number'; Address = '127.0.0.1'; Port = 'nine'; Arguments = @{}
        Error = 'ParameterArgumentTransformationError,Send-WakeOnLan'
    }
    @{ What = 'a Port cell of 0'; Address = '127.0.0.1'; Port = '0'; Arguments = @{}; Error = 'ParameterArgumentValidationError,Send-WakeOnLan' }
    @{ What = 'a Port cell of 65536'; Address = '127.0.0.1'; Port = '65536'; Arguments = @{}
        Error = 'ParameterArgumentValidationError,Send-WakeOnLan'
    }
)
foreach ($case in $rowCases) {
    $arguments = $case.Arguments
    @(
        [PSCustomObject]@{ MacAddress = '0A:1B:2C:3D:4E:80'; BroadcastAddress = $case.Address; Port = $case.Port }
        [PSCustomObject]@{ MacAddress = '0A:1B:2C:3D:4E:81'; BroadcastAddress = '127.0.0.1'; Port = $port }
    ) | Export-Csv $csv
    $output = @(Invoke-Captured { Import-Csv $csv | Send-WakeOnLan @arguments -ErrorAction Continue })
    $errors = @(Select-ErrorRecord $output)
    $results = @(Select-ErrorRecord $output -Not)
    if ($case.ContainsKey('Error')) {
        Test-That ($results.Count -eq 1 -and $errors.Count -eq 1 -and
            $errors[0].FullyQualifiedErrorId -eq $case.Error) "$($case.What): $($results.Count) sent, errors: $($errors -join '; ')"
        Test-Received $receiver @('0A:1B:2C:3D:4E:81') $case.What
        continue
    }
    Test-That ($results.Count -eq 2 -and $errors.Count -eq 0) "$($case.What): $($results.Count) sent, errors: $($errors -join '; ')"
    if ($case.To -eq $receiver) {
        Test-Received $receiver @('0A:1B:2C:3D:4E:80', '0A:1B:2C:3D:4E:81') $case.What
    } else {
        Test-Received $case.To @('0A:1B:2C:3D:4E:80') $case.What
        Test-Received $receiver @('0A:1B:2C:3D:4E:81') $case.What
    }
}
$other.Dispose()

# Strings by value, and several addresses in one argument.
$results = @('0A:1B:2C:3D:4E:72', '0A1B2C3D4E73' | Send-WakeOnLan -BroadcastAddress 127.0.0.1 -Port $port)
Test-That ($results.Count -eq 2) "two strings through the pipeline gave $($results.Count) objects"
Test-Received $receiver @('0A:1B:2C:3D:4E:72', '0A1B2C3D4E73') 'strings through the pipeline'
$results = @(Send-WakeOnLan -MacAddress 0A:1B:2C:3D:4E:74, 0A:1B:2C:3D:4E:75 -BroadcastAddress 127.0.0.1 -Port $port)
Test-That ($results.Count -eq 2) "two addresses in -MacAddress gave $($results.Count) objects"
Test-Received $receiver @('0A:1B:2C:3D:4E:74', '0A:1B:2C:3D:4E:75') 'two addresses in -MacAddress'

# --- MAC addresses as typed on a command line. PowerShell reads one of
# digits only as a number: alone as an argument it still arrives as typed;
# in a list, a variable or the pipeline it arrives as the number, without
# its leading zeros, and is refused, asking for quotes: a command line
# sends nothing, a pipeline the other objects. A number of twelve digits
# loses nothing and goes.
$typedCases = @(
    @{ Line = 'Send-WakeOnLan 001122334466 -BroadcastAddress 127.0.0.1 -Port $port'; Sent = @('001122334466') }
    @{ Line = 'Send-WakeOnLan 12345678901d -BroadcastAddress 127.0.0.1 -Port $port'; Sent = @('12345678901d') }
    @{ Line = 'Send-WakeOnLan 00-11-22-33-44-55, ''001122334466'' -BroadcastAddress 127.0.0.1 -Port $port'
        Sent = @('00-11-22-33-44-55', '001122334466')
    }
    @{ Line = 'Send-WakeOnLan 112233445566, 00-11-22-33-44-55 -BroadcastAddress 127.0.0.1 -Port $port'
        Sent = @('112233445566', '00-11-22-33-44-55')
    }
    @{ Line = 'Send-WakeOnLan 00-11-22-33-44-55, 001122334466 -BroadcastAddress 127.0.0.1 -Port $port'; Refused = '1122334466' }
    @{ Line = '$mac = 001122334466; Send-WakeOnLan $mac -BroadcastAddress 127.0.0.1 -Port $port'; Refused = '1122334466' }
    @{ Line = '001122334466, ''00-11-22-33-44-55'' | Send-WakeOnLan -BroadcastAddress 127.0.0.1 -Port $port -ErrorAction Continue'
        Sent = @('00-11-22-33-44-55'); Refused = '1122334466'
    }
    @{ Line = 'Get-WakeOnLanPacket 00-11-22-33-44-55, 001122334466'; Refused = '1122334466' }
)
foreach ($case in $typedCases) {
    $output = @(Invoke-Captured ([scriptblock]::Create($case.Line)))
    $errors = @(Select-ErrorRecord $output)
    $sent = @(Select-ErrorRecord $output -Not)
    $expected = @(if ($case.ContainsKey('Sent')) { $case.Sent })
    Test-That ($sent.Count -eq $expected.Count) "$($case.Line): $($sent.Count) objects"
    if ($case.ContainsKey('Refused')) {
        $message = "PowerShell read the MAC address $($case.Refused) as a number"
        Test-That ($errors.Count -eq 1 -and $errors[0].Exception.Message.Contains($message) -and
            $errors[0].Exception.Message.Contains('in quotes')) "$($case.Line): errors: $($errors -join '; ')"
    } else {
        Test-That ($errors.Count -eq 0) "$($case.Line): errors: $($errors -join '; ')"
    }
    Test-Received $receiver $expected $case.Line
}

# --- A bad MAC address among good ones: one error record with the
# library's message, and the others still go.
$errors = $null
$results = @('0A:1B:2C:3D:4E:76', 'not-a-mac', '0A:1B:2C:3D:4E:77' |
        Send-WakeOnLan -BroadcastAddress 127.0.0.1 -Port $port -ErrorAction SilentlyContinue -ErrorVariable errors)
Test-That ($results.Count -eq 2) "two good of three gave $($results.Count) objects"
Test-That ($errors.Count -eq 1) "one bad MAC address gave $($errors.Count) error records"
if ($errors.Count -ge 1) {
    $record = $errors[0]
    Test-That ($record.Exception.Message -ceq 'mac contains non-hex characters') "the error reads: $($record.Exception.Message)"
    Test-That ($record.ToString() -ceq 'mac contains non-hex characters') "the error shows as: $record"
    Test-That ($record.TargetObject -eq 'not-a-mac') "the error's target is $($record.TargetObject)"
    Test-That ($record.CategoryInfo.Category -eq 'InvalidArgument') "the error's category is $($record.CategoryInfo.Category)"
    Test-That ($record.FullyQualifiedErrorId -eq 'InvalidMacAddress,Send-WakeOnLan') "the error's id is $($record.FullyQualifiedErrorId)"
}
Test-Received $receiver @('0A:1B:2C:3D:4E:76', '0A:1B:2C:3D:4E:77') 'a bad MAC address among good ones'

$errors = $null
$results = @(Send-WakeOnLan 0A:1B:2C:3D:4E:78 -BroadcastAddress 127.1 -Port $port -ErrorAction SilentlyContinue -ErrorVariable errors)
Test-That ($results.Count -eq 0 -and $errors.Count -eq 1 -and
    $errors[0].Exception.Message -ceq 'invalid broadcast_ip (must be IPv4 dotted quad)' -and
    $errors[0].FullyQualifiedErrorId -eq 'InvalidBroadcastAddress,Send-WakeOnLan') "a bad address: $($errors -join '; ')"
Test-NothingElse $receiver 'a bad address'

# --- -WhatIf sends nothing and writes nothing to the pipeline.
$before = $script:failures
$results = @(Send-WakeOnLan 0A:1B:2C:3D:4E:79 -BroadcastAddress 127.0.0.1 -Port $port -WhatIf)
Test-That ($results.Count -eq 0) "-WhatIf wrote $($results.Count) objects"
Test-NothingElse $receiver '-WhatIf'
# The defaults, shown by -WhatIf in a PowerShell of its own (its host writes
# what -WhatIf says), only once -WhatIf has been seen to send nothing.
if ($script:failures -eq $before) {
    $shown = & $Pwsh -NoProfile -NonInteractive -Command 'Import-Module TarnwickWol; Send-WakeOnLan 0A:1B:2C:3D:4E:7A -WhatIf' | Out-String
    Test-That ($shown -match [regex]::Escape('on target "0A:1B:2C:3D:4E:7A via 255.255.255.255:9"')) "-WhatIf without an address said: $shown"

    # A row's empty or blank cell counts as none given: the default, also
    # after a row that had a value of its own.
    $blankCases = @(
        @{ MacAddress = '0A:1B:2C:3D:4E:90'; BroadcastAddress = '127.0.0.1'; Port = "$port"; Target = "127.0.0.1:$port" }
        @{ MacAddress = '0A:1B:2C:3D:4E:91'; BroadcastAddress = '127.0.0.1'; Port = ''; Target = '127.0.0.1:9' }
        @{ MacAddress = '0A:1B:2C:3D:4E:92'; BroadcastAddress = '127.0.0.1'; Port = '  '; Target = '127.0.0.1:9' }
        @{ MacAddress = '0A:1B:2C:3D:4E:93'; BroadcastAddress = ''; Port = "$port"; Target = "255.255.255.255:$port" }
        @{ MacAddress = '0A:1B:2C:3D:4E:94'; BroadcastAddress = ' '; Port = "$port"; Target = "255.255.255.255:$port" }
        @{ MacAddress = '0A:1B:2C:3D:4E:95'; BroadcastAddress = ''; Port = ''; Target = '255.255.255.255:9' }
    )
    $blankCases | ForEach-Object { [PSCustomObject] $_ } | Select-Object MacAddress, BroadcastAddress, Port | Export-Csv $csv
    $shown = & $Pwsh -NoProfile -NonInteractive -Command "Import-Module TarnwickWol; Import-Csv '$csv' | Send-WakeOnLan -WhatIf" 2>&1 |
        Out-String
    $targets = [regex]::Matches($shown, 'on target "([^"]*)"') | ForEach-Object { $_.Groups[1].Value }
    $expected = $blankCases | ForEach-Object { "$($_.MacAddress) via $($_.Target)" }
    Test-That (($targets -join ',') -eq ($expected -join ',')) "rows with empty cells, -WhatIf said: $shown"
} else {
    Test-That $false '-WhatIf with the default address was not tried, as the checks before it failed'
}
$receiver.Dispose()

# --- Get-WakeOnLanPacket: one byte array per address.
$packet = Get-WakeOnLanPacket 0A:1B:2C:3D:4E:5F
Test-That ($packet -is [byte[]] -and $packet.Length -eq 102) "Get-WakeOnLanPacket gave a $($packet.GetType().Name) of $($packet.Length)"
Test-That ([Convert]::ToHexString($packet) -eq (Get-PacketHex '0A:1B:2C:3D:4E:5F')) 'the packet''s bytes'
$errors = $null
$packets = @('0A:1B:2C:3D:4E:5F', '0A:1B:2C:3D:4E', '0a-1b-2c-3d-4e-60' |
        Get-WakeOnLanPacket -ErrorAction SilentlyContinue -ErrorVariable errors)
Test-That ($packets.Count -eq 2 -and (($packets | ForEach-Object { $_.Length }) -join ',') -eq '102,102') "three addresses, one bad, gave $($packets.Count) packets"
Test-That ($packets.Count -eq 2 -and [Convert]::ToHexString($packets[1]) -eq (Get-PacketHex '0a1b2c3d4e60')) 'the hyphenated address''s packet'
Test-That ($errors.Count -eq 1 -and $errors[0].Exception.Message -ceq 'mac must be AA:BB:CC:DD:EE:FF or AABBCCDDEEFF') "the bad address's errors: $errors"

# --- Every example of the help runs as written, each Send-WakeOnLan in it
# sent to a receiver on 127.0.0.1 instead: its -BroadcastAddress and -Port
# replaced, or added where it has none. The files and variable they read
# are the about topic's machines.csv and a few addresses.
function ConvertTo-LoopbackExample([string] $Code, [int] $Port) {
    $ast = [System.Management.Automation.Language.Parser]::ParseInput($Code, [ref] $null, [ref] $null)
    $commands = $ast.FindAll({ param($node)
            $node -is [System.Management.Automation.Language.CommandAst] -and $node.GetCommandName() -eq 'Send-WakeOnLan'
        }, $true)
    $edits = foreach ($command in $commands) {
        $wanted = @{ BroadcastAddress = '127.0.0.1'; Port = "$Port" }
        $elements = $command.CommandElements
        for ($i = 1; $i -lt $elements.Count; $i++) {
            $element = $elements[$i]
            if ($element -isnot [System.Management.Automation.Language.CommandParameterAst] -or
                -not $wanted.ContainsKey($element.ParameterName)) {
                continue
            }
            $value = if ($null -ne $element.Argument) { $element.Argument } else { $elements[$i + 1] }
            @{ Start = $value.Extent.StartOffset; End = $value.Extent.EndOffset; Text = $wanted[$element.ParameterName] }
            $wanted.Remove($element.ParameterName)
        }
        foreach ($name in $wanted.Keys) {
            @{ Start = $command.Extent.EndOffset; End = $command.Extent.EndOffset; Text = " -$name $($wanted[$name])" }
        }
    }
    foreach ($edit in @($edits | Sort-Object { $_.Start } -Descending)) {
        $Code = $Code.Remove($edit.Start, $edit.End - $edit.Start).Insert($edit.Start, $edit.Text)
    }
    return $Code
}

$receiver = New-Receiver
$port = Get-ReceiverPort $receiver
$examples = Join-Path $work 'examples'
New-Item -ItemType Directory -Force $examples | Out-Null
$about = (Get-Help about_TarnwickWol | Out-String) -replace '\r', ''
if ($about -match '(?s)machines\.csv reads:\n\n(.*?)\n\n') {
    Set-Content (Join-Path $examples 'machines.csv') -Value ($Matches[1] -split '\n' | ForEach-Object Trim)
} else {
    Test-That $false 'the about topic shows no machines.csv'
}
Set-Content (Join-Path $examples 'macs.txt') -Value @('0A:1B:2C:3D:4E:A0', '0a1b2c3d4ea1')
$macs = @('0A-1B-2C-3D-4E-A2', '0A:1B:2C:3D:4E:A3')
$codes = @((Get-Help Send-WakeOnLan).examples.example.code) + @((Get-Help Get-WakeOnLanPacket).examples.example.code)
$codes += @([regex]::Matches($about, '(?m)^EXAMPLES\n\s+(\S.*)$') | ForEach-Object { $_.Groups[1].Value })
Test-That ($codes.Count -eq 8) "$($codes.Count) examples, not the help's 7 and the about topic's"
foreach ($example in $codes) {
    $code = ConvertTo-LoopbackExample $example $port
    # Nothing runs that could send to an address other than 127.0.0.1.
    $others = [regex]::Matches($code, '\d+\.\d+\.\d+\.\d+') | Where-Object Value -NE '127.0.0.1'
    $loopback = [regex]::Matches($code, '-BroadcastAddress 127\.0\.0\.1\b').Count
    if (@($others).Count -gt 0 -or $loopback -lt [regex]::Matches($code, 'Send-WakeOnLan').Count) {
        Test-That $false "the example was not sent to 127.0.0.1: $code"
        continue
    }
    $Error.Clear()
    Push-Location $examples
    try {
        $output = @(& ([scriptblock]::Create($code)))
        $ran = $true
    } catch {
        Test-That $false "the example failed: $code`n$_"
        $ran = $false
    } finally {
        Pop-Location
    }
    if (-not $ran) {
        Test-NothingElse $receiver $code
        continue
    }
    Test-That ($Error.Count -eq 0) "the example wrote errors: $code`n$($Error -join "`n")"
    $sent = @($output | Where-Object { $_.PSObject.TypeNames -contains 'TarnwickWol.WakeOnLanResult' })
    if ($example -match 'Send-WakeOnLan' -and $example -notmatch '-WhatIf') {
        Test-That ($sent.Count -gt 0) "the example sent nothing: $code"
    }
    Test-Received $receiver @($sent | ForEach-Object MacAddress) $code
}
$receiver.Dispose()

# --- Help with examples.
$help = Get-Help Send-WakeOnLan -Full
Test-That ($help.Synopsis -match 'Wake-on-LAN') "synopsis: $($help.Synopsis)"
Test-That (@($help.examples.example).Count -ge 4) "$(@($help.examples.example).Count) examples"
$mac = $help.parameters.parameter | Where-Object name -EQ MacAddress
Test-That ($mac.pipelineInput -match 'ByValue' -and $mac.pipelineInput -match 'ByPropertyName') "MacAddress takes the pipeline: $($mac.pipelineInput)"
$text = $help | Out-String
Test-That ($text -match [regex]::Escape('Import-Csv machines.csv | Send-WakeOnLan')) 'the help shows no CSV example'
Test-That ((Get-Help Send-WakeOnLan -Parameter BroadcastAddress | Out-String) -match '255\.255\.255\.255') 'the default address is not in the help'
# Which wins, a parameter or a row's column, as the code has it.
foreach ($name in 'BroadcastAddress', 'Port') {
    $parameterHelp = (Get-Help Send-WakeOnLan -Parameter $name | Out-String) -replace '\s+', ' '
    Test-That ($parameterHelp -match 'Given on the command line, it applies to every MAC address' -and
        $parameterHelp -match "without it, each object's $name property") "the help of -${name}: $parameterHelp"
}
Test-That ($text -notmatch 'use it instead') 'the help has a row''s column win over the parameter'
Test-That ((Get-Help about_TarnwickWol | Out-String) -match 'Send-WakeOnLan') 'no about_TarnwickWol help'
Test-That ((Get-Help Get-WakeOnLanPacket -Full).Synopsis -match 'magic packet') 'Get-WakeOnLanPacket has no help'

if ($script:failures -gt 0) {
    Write-Host "powershell module: $($script:failures) of $($script:checks) checks FAILED"
    exit 1
}
Write-Host "ok: powershell module, $($script:checks) checks"
exit 0
